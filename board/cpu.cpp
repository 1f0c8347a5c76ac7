/*
 * Builds the chosen core behind the Cpu interface; `exact_timing` reaches only the Unicorn core,
 * and the interpreter is the default.
 */
#include "cpu.h"

#include "arm/interpreter_cpu.h"
#include "unicorn_cpu.h"

namespace board {

std::unique_ptr<Cpu> make_cpu(CpuKind kind, Scheduler& scheduler, Bus& bus, bool exact_timing)
{
    switch (kind) {
    case CpuKind::UNICORN: return std::make_unique<UnicornCpu>(scheduler, bus, exact_timing);
    case CpuKind::INTERPRETER: break;
    }
    return std::make_unique<InterpreterCpu>(scheduler, bus);
}

} // namespace board
