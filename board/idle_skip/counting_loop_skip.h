// Idle skipping in closed form for the software delay's counting loop: a counter in
// memory loaded, decremented, stored, loaded again and compared with zero, the loop going
// round until it is zero. Every pass but the last does the same, so the passes before the
// last one (and before the deadline) are skipped at once, leaving registers, flags and the
// counter as that many passes leave them.
#pragma once

#include <cstdint>

#include "board/bus/scheduler.h"
#include "board/core/arm/decoded.h"
#include "board/core/arm/instruction_clock.h"
#include "board/core/arm/memory.h"
#include "board/core/registers.h"

namespace board::arm {

class CountingLoopSkip {
public:
    // Whether the branch at `from`, taken back to `head`, closes such a loop; if so, skips
    // what it can and returns the instructions skipped in `skipped`.
    static bool try_skip(Decoded& branch, std::uint32_t head, std::uint32_t from, Registers& regs,
        Memory& memory, const InstructionClock& clock, Cycles now, Cycles deadline, std::uint64_t& skipped);
};

} // namespace board::arm
