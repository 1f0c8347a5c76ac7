// What idle skipping needs of our interpreter beyond the Cpu interface, which it reads
// code and memory through: its registers in place (a closed-form skip leaves them as the
// skipped passes would), a store as its own STR makes it, its count of instructions and
// its timing, and a way to watch the accesses of a pass. The interpreter implements it;
// the Unicorn core, which cannot watch a pass, skips polling loops alone.
#pragma once

#include <cstdint>

#include "access_observer.h"
#include "board/core/registers.h"
#include "instruction_timing.h"

namespace board {

class SkippedCore {
public:
    virtual arm::Registers& registers() = 0;
    virtual void store_word(std::uint32_t address, std::uint32_t value) = 0;
    // The instructions executed, as the count stands while an instruction runs.
    virtual std::uint64_t executed() const = 0;
    virtual const InstructionTiming& timing() const = 0;
    // From now on tells `observer` of every store and device access (nullptr: no one).
    virtual void observe_accesses(AccessObserver* observer) = 0;

protected:
    ~SkippedCore() = default;
};

} // namespace board
