// A pre-decoded instruction: the handler its class and form need, and the instruction
// word (or halfword) it extracts its fields from.
#pragma once

#include <cstdint>

namespace board::arm {

class Core;
using Handler = void (*)(Core& core, std::uint32_t op);

struct Decoded {
    Handler handler = nullptr; // nullptr: not decoded yet, or the memory was written since
    std::uint32_t op = 0;
    std::uint8_t cond = 0xe; // ARM condition field; Thumb instructions carry their own
    // Idle skipping's notes on a backward branch: what its loop is (0 not known yet, 1 a
    // one-block polling loop, 2 neither that nor a delay's counting loop, 3 a counting
    // loop), and the back-off for a loop that was not in a
    // steady state: how often it failed in a row, how many more passes to let go by unwatched.
    std::uint8_t polling_loop = 0;
    std::uint8_t loop_failures = 0;
    std::uint8_t loop_wait = 0;
};

} // namespace board::arm
