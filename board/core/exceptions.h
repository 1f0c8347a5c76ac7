// The ARM7TDMI's exception entry rules, the one place both cores and the board take them
// from: the vector, mode and CPSR each kind of exception enters with, the link value it
// writes (how far past the raising instruction depends on the kind and the state), and
// from that link the instruction that raised it and where a handler's usual return goes.
#pragma once

#include <cstdint>

namespace board {

enum class ExceptionKind : std::uint8_t {
    RESET,
    UNDEFINED,
    SOFTWARE_INTERRUPT,
    PREFETCH_ABORT,
    DATA_ABORT,
    IRQ,
    FIQ
};

// What taking an exception does, and where it came from and returns to.
struct ExceptionEffect {
    std::uint32_t mode; // the mode entered (an arm::MODE_* value)
    // CPSR on entry: that mode, ARM state, IRQs masked, FIQs too for reset and FIQ; the
    // condition flags as they were.
    std::uint32_t cpsr;
    // The instruction that raised it; for IRQ and FIQ the one that would have run next.
    std::uint32_t raising_pc;
    // Where the handler's usual return goes: past an undefined instruction or SWI, back to
    // an aborted instruction to retry it, to the instruction an interrupt preempted.
    std::uint32_t resume_pc;
};

// For an exception of `kind` whose entry writes `link` into LR, taken with CPSR `cpsr`
// (its T bit is the state the exception was raised in).
ExceptionEffect exception_effect(ExceptionKind kind, std::uint32_t link, std::uint32_t cpsr);

// The link value an exception of `kind` writes when `pc` is its raising PC (as above) in
// Thumb state or in ARM state. Reset has no link: its link is its PC.
std::uint32_t exception_link(ExceptionKind kind, std::uint32_t pc, bool thumb);

// The vector each kind enters at. An IRQ enters at 0x18, unless the interrupt controller
// gives the address of its source's vector instead.
std::uint32_t exception_vector(ExceptionKind kind);

// Aborts report the access that failed.
constexpr bool is_abort(ExceptionKind kind)
{
    return kind == ExceptionKind::PREFETCH_ABORT || kind == ExceptionKind::DATA_ABORT;
}

} // namespace board
