/*
 * Numbers inputs by deque index plus first_, so that trimming either end leaves the numbers of the
 * others unchanged.
 */
#include "input_log.h"

#include <algorithm>

namespace board::debug {

void InputLog::add(std::uint64_t instructions, Cycles time, std::function<void()> apply)
{
    // end() is read before the push, so it gives the new input's own number.
    inputs_.push_back({ { instructions, time, end() }, std::move(apply) });
}

void InputLog::drop_from(std::uint64_t number)
{
    while (!inputs_.empty() && end() > std::max(number, first_))
        inputs_.pop_back();
}

void InputLog::drop_before(std::uint64_t number)
{
    while (!inputs_.empty() && first_ < number) {
        inputs_.pop_front();
        ++first_;
    }
}

void InputLog::restart(std::uint64_t next)
{
    inputs_.clear();
    first_ = next;
}

} // namespace board::debug
