// The time instructions take. The firmware's software delay loop (six instructions a pass,
// volatile counter in SDRAM, no cache) makes 487 passes per millisecond on the board at
// 64 MHz, so an instruction takes 64000 / (487 x 6) = 32000 / 1461 = 21.9028 MCLK cycles
// on average. The clock keeps the fraction: each instruction takes 21 or 22 whole cycles,
// so that 2922 instructions take exactly 64000. A table of whole-cycle costs per class
// cannot give that figure (64000 / 487 is no whole number of cycles a pass), and the real
// chip's costs depend on its SDRAM and bus set-up, which the model does not have.
#pragma once

#include <cstdint>

#include "board/core/cpu.h"

namespace board::arm {

class InstructionClock {
public:
    static constexpr std::uint64_t NUMERATOR = INSTRUCTION_TIME_NUMERATOR,
                                   DENOMINATOR = INSTRUCTION_TIME_DENOMINATOR;

    // Cycles that the next `count` instructions take, and takes them.
    Cycles advance(std::uint64_t count)
    {
        if (count < SMALL) { // the common case, in 64 bits
            std::uint64_t total = count * NUMERATOR + remainder_;
            remainder_ = static_cast<std::uint32_t>(total % DENOMINATOR);
            return total / DENOMINATOR;
        }
        unsigned __int128 total = static_cast<unsigned __int128>(count) * NUMERATOR + remainder_;
        remainder_ = static_cast<std::uint32_t>(total % DENOMINATOR);
        return static_cast<Cycles>(total / DENOMINATOR);
    }
    Cycles advance_one()
    {
        remainder_ += NUMERATOR % DENOMINATOR;
        const bool carry = remainder_ >= DENOMINATOR;
        remainder_ -= carry ? DENOMINATOR : 0;
        return NUMERATOR / DENOMINATOR + carry;
    }
    // Cycles from now until instruction `index` (0: the next one) starts.
    Cycles time_until(std::uint64_t index) const
    {
        if (index < SMALL)
            return (index * NUMERATOR + remainder_) / DENOMINATOR;
        return static_cast<Cycles>(
            (static_cast<unsigned __int128>(index) * NUMERATOR + remainder_) / DENOMINATOR);
    }
    // The first instruction that starts at least `cycles` from now.
    std::uint64_t first_starting_after(Cycles cycles) const
    {
        if (cycles < SMALL) {
            const std::uint64_t need = cycles * DENOMINATOR;
            return need <= remainder_ ? 0 : (need - remainder_ + NUMERATOR - 1) / NUMERATOR;
        }
        unsigned __int128 need = static_cast<unsigned __int128>(cycles) * DENOMINATOR;
        if (need <= remainder_)
            return 0;
        return static_cast<std::uint64_t>((need - remainder_ + NUMERATOR - 1) / NUMERATOR);
    }
    // How many instructions end (the next one may start) within `cycles` from now.
    std::uint64_t instructions_within(Cycles cycles) const
    {
        if (cycles < SMALL) {
            const std::uint64_t room = (cycles + 1) * DENOMINATOR;
            return room <= remainder_ ? 0 : (room - 1 - remainder_) / NUMERATOR;
        }
        unsigned __int128 room = (static_cast<unsigned __int128>(cycles) + 1) * DENOMINATOR;
        if (room <= remainder_)
            return 0;
        return static_cast<std::uint64_t>((room - 1 - remainder_) / NUMERATOR);
    }

    // The fraction of a cycle carried over, for a snapshot.
    std::uint32_t remainder() const { return remainder_; }
    // False, changing nothing, for a value that is no fraction of a cycle.
    bool set_remainder(std::uint32_t remainder)
    {
        if (remainder >= DENOMINATOR)
            return false;
        remainder_ = remainder;
        return true;
    }

private:
    // Counts and cycles below this multiply out within 64 bits.
    static constexpr std::uint64_t SMALL = 1ull << 40;
    std::uint32_t remainder_ = 0; // in 1/1461 cycle
};

} // namespace board::arm
