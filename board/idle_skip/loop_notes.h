// What idle skipping notes on a backward branch of a core's decoded code, so that its loop
// is looked at once and left alone for a while when it keeps failing to skip: the kind of
// loop the branch closes, and the back-off (skip_order.h).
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
    LoopKind kind = LoopKind::UNKNOWN;
    // The watched passes in a row that failed, and the passes still to let go by unwatched.
    std::uint8_t failures = 0;
    std::uint8_t wait = 0;
};

} // namespace board
