// The exception trace: one line per exception entry (time, kind, interrupt source by its
// INTPND bit, the PC it preempted or that raised it, with its symbol) and per return to
// the interrupted code (time, kind, cycles spent in the handler). Returns are seen from
// the instruction flow, so this needs a core timed by instructions.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "board/board.h"
#include "symbolizer.h"

namespace board::debug {

class IrqTrace final : public FlowObserver {
public:
    // Throws std::runtime_error when the file cannot be written.
    IrqTrace(Board& board, const Symbolizer& symbols, const std::string& path);
    ~IrqTrace() override;

    void instruction(std::uint32_t pc) override;

private:
    void entered(const ExceptionEntry& entry);
    std::string kind(const ExceptionEntry& entry) const;

    Board& board_;
    const Symbolizer& symbols_;
    std::FILE* file_;
    std::vector<ExceptionEntry> open_;
};

} // namespace board::debug
