// PWM timers 0 to 5: 16-bit down-counters clocked at MCLK / (prescaler + 1) / divider,
// with count and compare buffers, manual update, start, auto-reload and an interrupt
// request each time a counter reaches 0.
//
// The count is not stepped cycle by cycle: each running timer keeps the count it had at a
// tick boundary and the time of that boundary, and a read computes the count from the
// clock. Only the moments a counter reaches 0 are scheduled.
#pragma once

#include <array>
#include <cstdint>

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class PwmTimers final : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d50000;
    static constexpr std::uint32_t SIZE = 0x50;
    static constexpr int TIMERS = 6;
    static constexpr std::uint32_t CLOCK_GATE = 1u << 3; // CLKCON

    explicit PwmTimers(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    std::uint32_t clock_gate() const override { return CLOCK_GATE; }
    // Without their clock the counters hold; they go on from there when it comes back.
    void clocks_changed() override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;
    Cycles next_change(std::uint32_t offset, Cycles after) const override;
    bool first_read_meeting(
        std::uint32_t offset, Cycles after, const ReadCondition& condition, Cycles& at) const override;

    // The count timer n shows in TCNTOn now, and whether it is counting.
    std::uint16_t count(int n) const { return count_at(n, services().now()); }
    bool running(int n) const;
    // MCLK cycles per count of timer n (0: its clock does not run).
    Cycles cycles_per_count(int n) const { return timers_[n].period; }

private:
    // The state of a counter; its buffers are in registers_.
    struct Timer {
        // The counter held `count` at tick boundary `since`; ticks follow every period.
        // A tick decrements a count above 0; at 0 a tick reloads TCNTB if auto-reload is
        // on and does nothing otherwise (a one-shot timer stays at 0).
        std::uint16_t count = 0;
        Cycles since = 0;
        Cycles underflow_at = NEVER;
        Scheduler::EventId event = 0;
        Cycles period = 0; // cycles per count, from TCFG0, TCFG1 and the clock gate
    };

    std::uint16_t tcntb(int n) const;
    bool started(int n) const;
    bool manually_updating(int n) const;
    bool auto_reload(int n) const;
    bool raises_interrupt(int n) const;
    std::uint16_t count_at(int n, Cycles t) const;
    std::uint16_t count_after_ticks(int n, Cycles ticks) const;
    Cycles period_from_configuration(int n) const;
    void update_periods();
    Cycles ticks_to_underflow(int n) const;
    Cycles ticks_at(int n, Cycles t) const;
    void settle(int n, Cycles t);
    void settle_all();
    void reschedule(int n);
    void reschedule_all();
    void underflow(int n);
    void write_tcon(std::uint32_t value);
    void write_clock_config(std::uint32_t offset, std::uint32_t value);
    void report_stopped_clock(int n);
    void report_start_while_updating(int n);

    Scheduler& scheduler_;
    // Every register but the counts, which the timers work out.
    RegisterFile<SIZE / 4> registers_;
    bool clocked_ = true;
    bool reported_start_while_updating_ = false; // once a run
    std::array<Timer, TIMERS> timers_ {};
};

} // namespace board
