// What the board tells a debugger attached to it, and how the debugger holds it: the
// board calls halted() where the core stopped and runs on when it returns, so virtual
// time stands still while a debugger looks.
#pragma once

#include <cstdint>
#include <optional>

#include "board/bus/scheduler.h"
#include "board/core/cpu.h"

namespace board {

struct Halt {
    enum Kind {
        START, // the debugger asked for a halt before anything ran
        INTERRUPT, // the debugger interrupted a running core
        BREAKPOINT,
        WATCHPOINT,
        STEP,
        FAULT, // an undefined instruction, abort or jump through an empty handler slot
        HISTORY_START, // going back reached the oldest point kept for reverse execution
    } kind;
    std::optional<WatchHit> watch = {};
    std::uint32_t vector = 0; // for FAULT: the exception's vector
};

class DebugAgent {
public:
    virtual ~DebugAgent() = default;
    // Returns when the board may run again.
    virtual void halted(const Halt& halt) = 0;
    // Polled between slices while the core runs: true to halt it now.
    virtual bool halt_wanted() = 0;
};

// An exception the core is about to enter.
struct ExceptionEntry {
    Cycles when;
    std::uint32_t vector;
    Cpu::Mode mode;
    std::uint32_t pc; // the instruction that raised it, or the one the interrupt preempts
    std::uint32_t resume_pc; // where a handler that returns goes back to
    std::uint32_t cpsr; // before entry
    int source = -1; // IRQ and FIQ: the INTPND bit of the source
    std::optional<FaultAccess> access = {}; // aborts: the failed access
};

// A handler's return to the code an exception interrupted.
struct ExceptionReturn {
    Cycles when;
    const ExceptionEntry& entry;
};

} // namespace board
