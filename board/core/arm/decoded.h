// A pre-decoded instruction: the handler its class and form need, and the instruction
// word (or halfword) it extracts its fields from. Run loops call the handler without a
// test: an entry not decoded yet has one that decodes it.
#pragma once

#include <cstdint>

#include "board/idle_skip/loop_notes.h"

namespace board::arm {

class Core;
using Handler = void (*)(Core& core, std::uint32_t op);

// The handler of an entry not decoded yet (or whose memory was written since): decodes
// the instruction at the core's PC into its entry, then runs it.
void decode_on_first_run(Core& core, std::uint32_t op);

struct Decoded {
    Handler handler = decode_on_first_run;
    std::uint32_t op = 0;
    // Idle skipping's notes: on a backward branch, what its loop is; on a loop head, its
    // back-off.
    LoopNotes loop;
    // Whether the loop this branch closes was found not to compile (compiled_loop.h).
    bool not_compiled = false;
};
static_assert(sizeof(Decoded) <= 16, "a page of entries stays compact");

} // namespace board::arm
