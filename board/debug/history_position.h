// A point in a run's history, for reverse execution: the instructions run, the virtual
// time (which goes on while the core waits idle), and the inputs taken so far. Points of
// one history are ordered by all three in turn.
#pragma once

#include <cstdint>
#include <tuple>

#include "board/bus/scheduler.h"

namespace board::debug {

struct HistoryPosition {
    std::uint64_t instructions = 0;
    Cycles time = 0;
    std::uint64_t inputs = 0;

    bool operator<(const HistoryPosition& other) const
    {
        return std::tie(instructions, time, inputs) < std::tie(other.instructions, other.time, other.inputs);
    }
    bool operator==(const HistoryPosition& other) const
    {
        return instructions == other.instructions && time == other.time && inputs == other.inputs;
    }
    bool operator<=(const HistoryPosition& other) const { return !(other < *this); }
};

// Every point after the last instruction of `instructions` (its inputs, its idle wait),
// and none of the next instruction's.
inline HistoryPosition end_of_instruction(std::uint64_t instructions)
{
    return { instructions, NEVER, UINT64_MAX };
}

} // namespace board::debug
