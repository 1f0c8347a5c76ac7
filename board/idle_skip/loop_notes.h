// What idle skipping notes on a core's decoded instructions, so that a loop is looked at
// once and a loop that keeps failing is left alone for a while: on a backward branch, the
// kind of loop it closes; on a loop head, the back-off (skip_order.h). One entry may be
// both, for a branch to itself.
#pragma once

#include <cstdint>

namespace board {

// What a backward branch's loop was found to be.
enum class LoopKind : std::uint8_t {
    UNKNOWN, // not looked at yet
    POLLING, // a one-block polling loop (polling_loop_skip.h)
    NEITHER, // neither that nor a delay's counting loop
    COUNTING, // the delay's counting loop (counting_loop_skip.h)
};

struct LoopNotes {
    LoopKind kind = LoopKind::UNKNOWN; // as a branch
    // As a head: the tries in a row that skipped nothing, and the passes still to let go
    // by untried.
    std::uint8_t failures = 0;
    std::uint8_t wait = 0;
};

} // namespace board
