// The inputs a run took while its history is kept for reverse execution, each with the
// point it took effect at, so that going forward again replays them there.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>

#include "history_position.h"

namespace board::debug {

struct LoggedInput {
    HistoryPosition at; // before it took effect: `at.inputs` is its own number
    std::function<void()> apply;
};

class InputLog {
public:
    // Adds the next input; its number is end().
    void add(std::uint64_t instructions, Cycles time, std::function<void()> apply);
    // Numbers of the first input kept and the one the next input gets.
    std::uint64_t begin() const { return first_; }
    std::uint64_t end() const { return first_ + inputs_.size(); }
    // The input numbered `number` (begin() <= number < end()).
    const LoggedInput& at(std::uint64_t number) const { return inputs_[number - first_]; }
    // Forgets inputs numbered `number` and after (a new future starts), or before it (the
    // past that no checkpoint reaches any more).
    void drop_from(std::uint64_t number);
    void drop_before(std::uint64_t number);
    // Forgets every input; the next one is numbered `next`.
    void restart(std::uint64_t next);

private:
    std::uint64_t first_ = 0;
    std::deque<LoggedInput> inputs_;
};

} // namespace board::debug
