// The instruction trace (--trace-exec): a line per instruction the core runs, with its
// virtual time in cycles, its address and symbol, its word or halfword and mnemonic, and
// the registers it changed. Exception entries get a line of their own, and loop passes
// that idle skipping counted without running them a line that says how many. Limited to
// an address range and a window of virtual time, so that one function of a long run can
// be traced. Sees the instructions as a flow observer: needs a core timed by instructions.
#pragma once

#include <cstdint>
#include <optional>

#include "board/board.h"
#include "board/util/output_file.h"
#include "symbolizer.h"

namespace board::debug {

struct ExecTraceLimits {
    std::uint32_t start = 0, end = 0xffffffff; // the addresses traced, [start, end]
    Cycles from = 0, to = NEVER; // the virtual times traced, [from, to)
};

class ExecTrace final : public FlowObserver {
public:
    // Writes to `file`, which its owner opens, closes and checks.
    ExecTrace(Board& board, const Symbolizer& symbols, OutputFile& file, const ExecTraceLimits& limits);

    void instruction(std::uint32_t pc) override;
    // The end of the run: the last instruction's line.
    void finish();

private:
    static constexpr int REGISTERS = 17; // r0..r15 and CPSR
    struct Traced {
        Cycles when;
        std::uint32_t pc;
        std::uint32_t regs[REGISTERS];
    };
    bool traced(std::uint32_t pc) const;
    void snapshot(std::uint32_t* regs) const;
    // The line of the instruction traced last, with the registers that differ in `now`.
    void write_last(const std::uint32_t* now);
    void skipped(std::uint32_t pc, std::uint64_t instructions);
    void entered(const ExceptionEntry& entry);
    std::string instruction_text(std::uint32_t pc, bool thumb) const;

    Board& board_;
    const Symbolizer& symbols_;
    OutputFile& file_;
    ExecTraceLimits limits_;
    std::optional<Traced> last_;
    std::uint64_t counted_ = 0; // the instructions counted at the previous call
    Cycles previous_time_ = 0; // and the virtual time then
};

} // namespace board::debug
