// How a core times the instructions it is about to run, counted from now: what idle
// skipping needs to place a skipped pass's reads in time and to fit passes before a
// deadline. Each core gives its own (our interpreter keeps a fraction of a cycle; the
// Unicorn core takes the same whole cycles for every instruction).
#pragma once

#include <cstdint>

#include "board/bus/scheduler.h"

namespace board {

class InstructionTiming {
public:
    // Cycles from now until instruction `index` (0: the next one) starts.
    virtual Cycles time_until(std::uint64_t index) const = 0;
    // The first instruction that starts at least `cycles` from now.
    virtual std::uint64_t first_starting_after(Cycles cycles) const = 0;
    // How many instructions end (the next one may start) within `cycles` from now.
    virtual std::uint64_t instructions_within(Cycles cycles) const = 0;

protected:
    ~InstructionTiming() = default;
};

// Every instruction takes the same whole number of cycles.
class WholeCycleTiming final : public InstructionTiming {
public:
    explicit WholeCycleTiming(Cycles per_instruction)
        : per_instruction_(per_instruction)
    {
    }
    Cycles time_until(std::uint64_t index) const override { return index * per_instruction_; }
    std::uint64_t first_starting_after(Cycles cycles) const override
    {
        return cycles / per_instruction_ + (cycles % per_instruction_ != 0);
    }
    std::uint64_t instructions_within(Cycles cycles) const override { return cycles / per_instruction_; }

private:
    Cycles per_instruction_;
};

} // namespace board
