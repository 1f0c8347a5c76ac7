/*
 * Builds the processor core the caller asked for and returns it behind the Cpu interface, refusing
 * with CpuUnavailable a combination that this build or the chosen core cannot provide.
 */
#include "board/core/cpu.h"

#include <stdexcept>

#include "board/core/arm/interpreter_cpu.h"
#ifdef S3CEV40_WITH_UNICORN
#include "board/core/unicorn/unicorn_cpu.h"
#endif

namespace board {

std::unique_ptr<Cpu> make_cpu(CpuKind kind, Scheduler& scheduler, Bus& bus, bool exact_timing,
    const AccessCosts* cycle_costs, bool step_cycle_timing)
{
    if (kind == CpuKind::UNICORN) {
        // Tested ahead of the build check, so asking for cycle costs gives the same message with
        // or without Unicorn compiled in.
        if (cycle_costs)
            throw CpuUnavailable(
                "--cpu unicorn: the Unicorn core has no --timing arm7tdmi; use --timing fixed");
#ifdef S3CEV40_WITH_UNICORN
        return std::make_unique<UnicornCpu>(scheduler, bus, exact_timing);
#else
        throw CpuUnavailable("this build has no Unicorn core");
#endif
    }
    (void)exact_timing; // the interpreter always times each instruction
    auto interpreter = std::make_unique<InterpreterCpu>(scheduler, bus, cycle_costs);
    interpreter->set_step_timing(step_cycle_timing);
    return interpreter;
}

} // namespace board
