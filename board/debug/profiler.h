// The cycle profile: call stacks rebuilt from the instruction flow (a call is an entry to
// a function's first instruction with LR just past the instruction that got there; a
// return is reaching the return address a call left; an exception pushes a marked frame
// that its return pops), and every cycle of the clock charged to the stack current when it
// passed, idle-skipped waits included. The folded stacks add up to the run's virtual time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "board/board.h"
#include "symbolizer.h"

namespace board::debug {

class Profiler final : public FlowObserver {
public:
    Profiler(Board& board, const Symbolizer& symbols);

    void instruction(std::uint32_t pc) override;

    // Charges the cycles since the last instruction (call at the end of the run).
    void finish();
    // One "a;b;c cycles" line per distinct stack, in name order.
    std::string folded() const;
    struct Row {
        std::string function;
        Cycles exclusive = 0, inclusive = 0;
    };
    // The functions by exclusive (or inclusive) cycles, most first.
    std::vector<Row> top(std::size_t count, bool by_inclusive) const;
    std::string table(std::size_t count) const;
    Cycles total() const;

private:
    struct Frame {
        std::string name;
        std::uint32_t return_address; // 0: none (a frame entered by an exception)
        std::uint32_t mode; // for an interrupt marker: the interrupted mode
        bool marker;
        std::uint32_t previous_pc; // for a marker: the last instruction before the exception
    };
    void entered(const ExceptionEntry& entry);
    void charge();
    std::string function_name(std::uint32_t pc) const;
    const Frame* frame_with_return() const;
    void stack_changed();

    Board& board_;
    const Symbolizer& symbols_;
    std::vector<Frame> stack_;
    std::string key_; // stack_ folded, cached
    std::map<std::string, Cycles> folded_;
    Cycles charged_to_ = 0;
    std::uint32_t previous_pc_ = 0;
    bool started_ = false;
};

} // namespace board::debug
