// Faults that speak: an undefined instruction, a prefetch or data abort, or an exception
// or interrupt whose handler-table slot holds no code gets one line on standard error per
// distinct fault, with the virtual time, the PC and its symbol, and for an abort the
// address and width of the access. The first few distinct faults get their line
// (ReportLimiter), the rest are counted for the summary at the end of the run. The
// firmware's own trap handlers still run.
#pragma once

#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "board/board.h"
#include "board/report_limiter.h"
#include "symbolizer.h"

namespace board::debug {

class FaultReporter {
public:
    static constexpr std::uint32_t HANDLER_TABLE = 0x0c7fff00;

    FaultReporter(Board& board, const Symbolizer& symbols);

    // Called at every fault (not only the first of its kind), after its line.
    void set_on_fault(std::function<void(const ExceptionEntry&)> on_fault)
    {
        on_fault_ = std::move(on_fault);
    }

    // The line for a fault at this exception entry; empty when the entry is no fault.
    std::string describe(const ExceptionEntry& entry);

    // Every distinct fault gets its line (--all-reports).
    void show_all(bool all) { limiter_.show_all(all); }
    // The line that says how many faults had no line of their own; nothing when none.
    std::vector<std::string> summary() const { return limiter_.summary(); }

private:
    void seen(const ExceptionEntry& entry);
    std::string empty_slot(const ExceptionEntry& entry);
    std::string symbol_of(std::uint32_t address) const;

    Board& board_;
    const Symbolizer& symbols_;
    std::set<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>> reported_;
    std::function<void(const ExceptionEntry&)> on_fault_;
    ReportLimiter limiter_;
};

} // namespace board::debug
