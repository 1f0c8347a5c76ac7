// Clock and power management: PLLCON gives MCLK, CLKCON the peripheral clocks and the IDLE
// bit that stops the core until an interrupt request.
#pragma once

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class ClockPower : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d80000;
    static constexpr std::uint32_t SIZE = 0x10;
    static constexpr std::uint32_t CLKIN_HZ = 8000000;
    // The board's monitor leaves the PLL at 64 MHz, as the real board's does.
    static constexpr std::uint32_t PLLCON_AT_START = 0x38021;
    enum Offset : std::uint32_t { PLLCON = 0x0, CLKCON = 0x4, CLKSLOW = 0x8, LOCKTIME = 0xc };

    explicit ClockPower(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    std::uint32_t mclk_hz() const;
    std::uint32_t clkcon() const { return registers_[CLKCON]; }

private:
    RegisterFile<SIZE / 4> registers_;
};

} // namespace board
