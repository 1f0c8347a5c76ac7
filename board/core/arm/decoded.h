// A pre-decoded instruction: the handler its class and form need, and the instruction
// word (or halfword) it extracts its fields from. Run loops call the handler without a
// test: an entry not decoded yet has one that decodes it.
#pragma once

#include <cstdint>

namespace board::arm {

class Core;
using Handler = void (*)(Core& core, std::uint32_t op);

// The handler of an entry not decoded yet (or whose memory was written since): decodes
// the instruction at the core's PC into its entry, then runs it.
void decode_on_first_run(Core& core, std::uint32_t op);

// What idle skipping found a backward branch's loop to be.
enum class LoopKind : std::uint8_t {
    UNKNOWN, // not looked at yet
    POLLING, // a one-block polling loop (polling_loop_skip.h)
    NEITHER, // neither that nor a delay's counting loop
    COUNTING, // the delay's counting loop (counting_loop_skip.h)
};

struct Decoded {
    Handler handler = decode_on_first_run;
    std::uint32_t op = 0;
    // Idle skipping's notes on a backward branch: what its loop is, and the back-off for a
    // loop that was not in a steady state: how often it failed in a row, how many more
    // passes to let go by unwatched.
    LoopKind loop_kind = LoopKind::UNKNOWN;
    std::uint8_t loop_failures = 0;
    std::uint8_t loop_wait = 0;
    // Whether the loop this branch closes was found not to compile (compiled_loop.h).
    bool not_compiled = false;
};
static_assert(sizeof(Decoded) <= 16, "a page of entries stays compact");

} // namespace board::arm
