// The watchdog timer. While WTCON enables it, WTCNT counts down once every
// (prescaler + 1) x division MCLK cycles (WTCON bits 15..8 and 4..3: 16, 32, 64 or 128);
// when it reaches 0 it requests the WDT interrupt if WTCON bit 2 is set, resets the board
// if bit 0 is set, and starts again from WTDAT. A count of 0 (WTCNT or WTDAT written 0)
// times out at the next count. It is enabled after reset, with reset on: firmware that
// does not turn it off is reset after 0x8000 counts, about a second at 64 MHz.
#pragma once

#include <cstdint>

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class Watchdog : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d30000;
    static constexpr std::uint32_t SIZE = 0xc;
    enum Offset : std::uint32_t { WTCON = 0x0, WTDAT = 0x4, WTCNT = 0x8 };

    explicit Watchdog(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;
    Cycles next_change(std::uint32_t offset, Cycles after) const override;

    bool enabled() const { return (registers_[WTCON] & ENABLE) != 0; }
    Cycles cycles_per_count() const;

private:
    static constexpr std::uint32_t ENABLE = 1u << 5;

    std::uint32_t count_at(Cycles t) const;
    void settle(Cycles t);
    Cycles ticks_to_timeout() const;
    void reschedule();
    void timed_out();

    // WTCON and WTDAT; WTCNT is the counter below.
    RegisterFile<SIZE / 4> registers_;
    // The counter held `count_` at `since_`; it counts down from there while enabled.
    std::uint32_t count_ = 0;
    Cycles since_ = 0;
    Cycles timeout_at_ = NEVER; // when the counter next reaches 0; NEVER while it is off
    Scheduler::EventId event_ = 0;
};

} // namespace board
