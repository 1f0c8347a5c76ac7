// Clock and power management: PLLCON gives MCLK, CLKCON the peripheral clocks and the IDLE
// bit that stops the core until an interrupt request.
#pragma once

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class ClockPower : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d80000;
    static constexpr std::uint32_t CLKIN_HZ = 8000000;
    // The board's monitor leaves the PLL at 64 MHz, as the real board's does.
    static constexpr std::uint32_t PLLCON_AT_START = 0x38021;

    explicit ClockPower(Services& services)
        : Device(services, "clock and power", BASE, 0x10)
    {
    }

    const char* register_name(std::uint32_t offset) const override;
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    std::uint32_t mclk_hz() const;
    std::uint32_t clkcon() const { return clkcon_; }

private:
    std::uint32_t pllcon_ = PLLCON_AT_START;
    std::uint32_t clkcon_ = 0x7ff8;
    std::uint32_t clkslow_ = 0x9;
    std::uint32_t locktime_ = 0xfff;
};

} // namespace board
