// Idle skipping in closed form for the software delay's counting loop: a counter in
// memory loaded, decremented, stored, loaded again and compared with zero, the loop going
// round until it is zero. Every pass but the last does the same, so the passes before the
// last one (and before the deadline) are skipped at once, leaving registers, flags and the
// counter as that many passes leave them.
#pragma once

#include <cstdint>

#include "board/bus/scheduler.h"
#include "board/core/cpu.h"
#include "skip_try.h"
#include "skipped_core.h"

namespace board {

class CountingLoopSkip {
public:
    // Whether the branch at `from`, taken back to `head`, closes such a loop (found); if
    // so, skips what it can. Code and the counter are read through `memory`.
    static SkipTry try_skip(std::uint32_t head, std::uint32_t from, const Cpu& memory, SkippedCore& core,
        Cycles now, Cycles deadline);
};

} // namespace board
