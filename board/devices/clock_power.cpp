/*
 * Stores the four clock registers and turns writes to them into calls on Services: a report where
 * the model departs from the chip, enter_idle for the IDLE bit and clocks_changed when a
 * peripheral's clock goes on or off. Reads return the stored values. The virtual clock counts MCLK
 * cycles whatever rate PLLCON gives.
 */
#include "clock_power.h"

namespace board {

namespace {
enum : std::uint32_t { PLLCON = 0x0, CLKCON = 0x4, CLKSLOW = 0x8, LOCKTIME = 0xc };
constexpr std::uint32_t CLKCON_IDLE = 1u << 2;
constexpr std::uint32_t CLKCON_SL_IDLE = 1u << 1;
constexpr std::uint32_t CLKCON_STOP = 1u << 0;
constexpr std::uint32_t CLKSLOW_SLOW = 1u << 4;
constexpr std::uint32_t CLOCK_BITS = 0x7ff8; // the peripherals' clocks, bits 14..3
} // namespace

// The PLL comes back at the rate the board's monitor sets, as MCLK is the unit of the
// virtual clock.
void ClockPower::reset()
{
    pllcon_ = PLLCON_AT_START;
    clkcon_ = 0x7ff8;
    clkslow_ = 0x9;
    locktime_ = 0xfff;
}

const char* ClockPower::register_name(std::uint32_t offset) const
{
    switch (offset) {
    case PLLCON: return "PLLCON";
    case CLKCON: return "CLKCON";
    case CLKSLOW: return "CLKSLOW";
    case LOCKTIME: return "LOCKTIME";
    default: return nullptr;
    }
}

std::uint32_t ClockPower::mclk_hz() const
{
    // PLLCON_AT_START, 0x38021, holds mdiv 56, pdiv 2 and sdiv 1: 64 * 8 MHz / (4 << 1) = 64 MHz.
    std::uint64_t mdiv = (pllcon_ >> 12) & 0xff;
    std::uint64_t pdiv = (pllcon_ >> 4) & 0x3f;
    std::uint64_t sdiv = pllcon_ & 0x3;
    return static_cast<std::uint32_t>((mdiv + 8) * CLKIN_HZ / ((pdiv + 2) << sdiv));
}

bool ClockPower::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    switch (offset) {
    case PLLCON: value = pllcon_; return true;
    case CLKCON: value = clkcon_; return true;
    case CLKSLOW: value = clkslow_; return true;
    case LOCKTIME: value = locktime_; return true;
    default: return false;
    }
}

std::uint32_t ClockPower::read(std::uint32_t offset, unsigned width)
{
    std::uint32_t value = 0;
    // The registers do not depend on time, so 0 will do for it; an unknown offset leaves the value
    // 0.
    peek(offset, width, 0, value);
    return value;
}

void ClockPower::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    switch (offset) {
    case PLLCON: {
        std::uint32_t before = mclk_hz();
        pllcon_ = value & 0xff3f3;
        // Rates are compared rather than register values, so a new setting that gives the same
        // rate is not reported.
        if (mclk_hz() != before) {
            services().report("MCLK changed to " + std::to_string(mclk_hz())
                + " Hz: the virtual clock keeps counting MCLK cycles");
        }
        break;
    }
    case CLKCON: {
        // Writing 0x7ffc over 0x7ff8 enters idle but leaves the peripheral clocks alone, so
        // clocks_changed is not called.
        std::uint32_t clocks_before = clkcon_ & CLOCK_BITS;
        clkcon_ = value & 0x7fff;
        if (value & (CLKCON_STOP | CLKCON_SL_IDLE)) {
            services().report("CLKCON: STOP and SL_IDLE modes are not modelled");
        }
        if (value & CLKCON_IDLE) {
            // The bit clears itself when the core wakes.
            clkcon_ &= ~CLKCON_IDLE;
            // The stored value is already settled, so a read of CLKCON from here on sees the bit
            // clear.
            services().enter_idle();
        }
        if ((clkcon_ & CLOCK_BITS) != clocks_before) {
            services().clocks_changed();
        }
        break;
    }
    case CLKSLOW:
        clkslow_ = value & 0x3f;
        if (value & CLKSLOW_SLOW) {
            services().report("CLKSLOW: slow mode is not modelled; MCLK stays at the PLL's rate");
        }
        break;
    case LOCKTIME: locktime_ = value & 0xfff; break;
    default: break;
    }
}

} // namespace board
