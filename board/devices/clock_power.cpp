// Clock and power management: its register table, MCLK from PLLCON, and what CLKCON and
// CLKSLOW writes ask of the board.
#include "clock_power.h"

namespace board {

namespace {
using C = ClockPower;
constexpr std::uint32_t CLKCON_IDLE = 1u << 2;
constexpr std::uint32_t CLKCON_SL_IDLE = 1u << 1;
constexpr std::uint32_t CLKCON_STOP = 1u << 0;
constexpr std::uint32_t CLKSLOW_SLOW = 1u << 4;
constexpr std::uint32_t CLOCK_BITS = 0x7ff8; // the peripherals' clocks, bits 14..3

// The PLL comes back at the rate the board's monitor sets, as MCLK is the unit of the
// virtual clock.
constexpr Register REGISTERS[] = {
    { C::PLLCON, "PLLCON", C::PLLCON_AT_START, 0xff3f3 },
    { C::CLKCON, "CLKCON", 0x7ff8, 0x7fff },
    { C::CLKSLOW, "CLKSLOW", 0x9, 0x3f },
    { C::LOCKTIME, "LOCKTIME", 0xfff, 0xfff },
};
constexpr RegisterTable TABLE = REGISTERS;
static_assert(TABLE.fits(ClockPower::SIZE / 4));
} // namespace

ClockPower::ClockPower(Services& services)
    : Device(services, "clock and power", BASE, SIZE)
    , registers_(REGISTERS)
{
}

void ClockPower::reset()
{
    registers_.reset();
}

void ClockPower::save_state(StateWriter& out) const
{
    registers_.save_state(out);
}

void ClockPower::load_state(StateReader& in)
{
    registers_.load_state(in);
}

// Worked out from PLLCON on each call, so reset and load_state have no second copy of the rate to
// bring up to date. PLLCON 0x38021 holds mdiv 56, pdiv 2 and sdiv 1: 64 * CLKIN_HZ / (4 << 1), or
// eight times CLKIN_HZ. The product is taken in 64 bits and narrowed only after the division; the
// + 2 keeps the divisor above zero.
std::uint32_t ClockPower::mclk_hz() const
{
    const std::uint32_t pllcon = registers_[PLLCON];
    std::uint64_t mdiv = (pllcon >> 12) & 0xff;
    std::uint64_t pdiv = (pllcon >> 4) & 0x3f;
    std::uint64_t sdiv = pllcon & 0x3;
    return static_cast<std::uint32_t>((mdiv + 8) * CLKIN_HZ / ((pdiv + 2) << sdiv));
}

bool ClockPower::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    return registers_.peek(offset, value);
}

std::uint32_t ClockPower::read(std::uint32_t offset, unsigned)
{
    return registers_[offset];
}

void ClockPower::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    switch (offset) {
    case PLLCON: {
        std::uint32_t before = mclk_hz();
        registers_.write(PLLCON, value);
        // Rates are compared rather than register values, so rewriting PLLCON with the same
        // setting reports nothing.
        if (mclk_hz() != before) {
            services().report("MCLK changed to " + std::to_string(mclk_hz())
                + " Hz: the virtual clock keeps counting MCLK cycles");
        }
        break;
    }
    case CLKCON: {
        // A copy from before the write, while clkcon below is a reference that shows the register
        // after it.
        std::uint32_t clocks_before = registers_[CLKCON] & CLOCK_BITS;
        std::uint32_t& clkcon = registers_[CLKCON];
        registers_.write(CLKCON, value);
        if (value & (CLKCON_STOP | CLKCON_SL_IDLE)) {
            services().report(ReportKind::NOT_MODELLED, "CLKCON: STOP and SL_IDLE modes are not modelled");
        }
        if (value & CLKCON_IDLE) {
            // The bit clears itself when the core wakes.
            clkcon &= ~CLKCON_IDLE;
            // The bit is cleared before this call, so whatever the board does from here on already
            // sees the register as it reads after waking.
            services().enter_idle_mode();
        }
        // Only the peripheral clock bits count: going from 0x7ff8 to 0x7ffc enters idle mode
        // without announcing a clock change, while 0x7ff0 announces one because bit 3 went off.
        if ((clkcon & CLOCK_BITS) != clocks_before) {
            services().clocks_changed();
        }
        break;
    }
    case CLKSLOW:
        registers_.write(CLKSLOW, value);
        // Only a report: mclk_hz does not look at CLKSLOW.
        if (value & CLKSLOW_SLOW) {
            services().report(
                ReportKind::NOT_MODELLED, "CLKSLOW: slow mode is not modelled; MCLK stays at the PLL's rate");
        }
        break;
    // LOCKTIME comes here; it is stored and has no further effect in this device.
    default: registers_.write(offset, value); break;
    }
}

} // namespace board
