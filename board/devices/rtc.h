// Real-time clock: the BCD calendar (seconds to a two-digit year) counting once a second
// with the carries of a real calendar, the alarm, and the tick interrupt every
// (count + 1) / 128 s. The calendar registers take writes only while RTCCON bit 0 is
// set. At power-on the calendar holds the host's local time.
//
// Time inside the clock comes from its 32.768 kHz crystal divider, whose phase starts at
// power-on (and again when RTCCON's clock reset is released): seconds and 1/128 s tick
// edges fall at fixed points of the virtual clock, each second and each tick an event.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class RealTimeClock : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d70040;
    static constexpr std::uint32_t SIZE = 0x50;

    // Plain numbers; day of week 1 (Sunday) to 7 (Saturday), year within the century.
    struct Calendar {
        int sec, min, hour, mday, wday, mon, year;
        bool operator==(const Calendar& other) const;
    };

    explicit RealTimeClock(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    // Gates the register interface only: the calendar counts on its own crystal.
    std::uint32_t clock_gate() const override { return 1u << 11; } // CLKCON
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    // The calendar as the registers hold it, and a preset from outside (as a battery
    // kept it), regardless of RTCCON.
    Calendar calendar() const;
    void set_calendar(const Calendar& calendar);
    // When the calendar next counts a second, and when the next tick interrupt comes.
    Cycles next_second() const { return divider_held() ? NEVER : edge_time(second_edge_); }
    Cycles next_tick() const { return tick_event_ != 0 ? edge_time(tick_edge_) : NEVER; }

    static Calendar host_local_time();
    // A broken-down time (std::localtime's) as the clock's calendar.
    static Calendar calendar_of(const std::tm& time);

private:
    // Calendar registers in address order from BCDSEC.
    enum Field { SEC, MIN, HOUR, MDAY, WDAY, MON, YEAR, FIELDS };
    static constexpr std::uint64_t EDGES_PER_SECOND = 128;

    std::uint32_t bcd(int field) const;
    std::uint32_t alarm(int field) const;
    bool divider_held() const;
    Cycles edge_time(std::uint64_t edge) const;
    std::uint64_t next_edge_after(Cycles t) const;
    void restart_divider();
    void schedule_second();
    void schedule_tick();
    void cancel_tick();
    void second_elapsed();
    void tick_elapsed();
    void count_second();
    bool alarm_matches() const;
    void write_rtccon(std::uint32_t value);
    void write_ticnt(std::uint32_t value);

    // Every register, the calendar's included.
    RegisterFile<SIZE / 4> registers_;

    // The divider's phase: 1/128 s edge number k falls at origin_ + k / 128 s.
    Cycles origin_ = 0;
    std::uint64_t second_edge_ = 0;
    Scheduler::EventId second_event_ = 0;
    std::uint64_t tick_edge_ = 0;
    Scheduler::EventId tick_event_ = 0;
};

} // namespace board
