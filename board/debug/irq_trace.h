// The exception trace: one line per exception entry (time, kind, interrupt source by its
// INTPND bit, the PC it preempted or that raised it, with its symbol) and per return to
// the interrupted code (time, kind, cycles spent in the handler). Returns are seen from
// the instruction flow, so this needs a core timed by instructions.
#pragma once

#include <string>
#include <vector>

#include "board/board.h"
#include "board/util/output_file.h"
#include "symbolizer.h"

namespace board::debug {

class IrqTrace final : public FlowObserver {
public:
    // Writes to `file`, which its owner opens, closes and checks.
    IrqTrace(Board& board, const Symbolizer& symbols, OutputFile& file);

    void instruction(std::uint32_t pc) override;

private:
    void entered(const ExceptionEntry& entry);
    std::string kind(const ExceptionEntry& entry) const;

    Board& board_;
    const Symbolizer& symbols_;
    OutputFile& file_;
    std::vector<ExceptionEntry> open_;
};

} // namespace board::debug
