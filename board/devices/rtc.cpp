// The real-time clock: its register table, the calendar's count with its carries, the
// alarm and the tick, all timed by the crystal divider's edges.
#include "rtc.h"

#include <algorithm>
#include <ctime>
#include <string>

#include "interrupt_controller.h"

namespace board {

namespace {
enum : std::uint32_t {
    RTCCON = 0x00,
    RTCALM = 0x10,
    ALMSEC = 0x14,
    ALMYEAR = 0x28,
    RTCRST = 0x2c,
    BCDSEC = 0x30,
    BCDYEAR = 0x48,
    TICNT = 0x4c,
};

// The calendar (BCDSEC .. BCDYEAR: second, minute, hour, day of the month, day of the week,
// month, year) runs on its own battery and keeps counting through a reset; the alarm's day
// and month reset to 1.
constexpr Register calendar_register(std::uint32_t offset, const char* name, std::uint32_t bits)
{
    return { offset, name, 0, bits, Access::READ_WRITE, 4, Kept::ACROSS_RESET };
}
constexpr Register REGISTERS[] = {
    { RTCCON, "RTCCON", 0, 0xf },
    { RTCALM, "RTCALM", 0, 0x7f },
    { ALMSEC, "ALMSEC", 0, 0x7f },
    { 0x18, "ALMMIN", 0, 0x7f },
    { 0x1c, "ALMHOUR", 0, 0x3f },
    { 0x20, "ALMDAY", 1, 0x3f },
    { 0x24, "ALMMON", 1, 0x1f },
    { ALMYEAR, "ALMYEAR", 0, 0xff },
    { RTCRST, "RTCRST", 0, 0xf },
    calendar_register(BCDSEC, "BCDSEC", 0x7f),
    calendar_register(0x34, "BCDMIN", 0x7f),
    calendar_register(0x38, "BCDHOUR", 0x3f),
    calendar_register(0x3c, "BCDDAY", 0x3f),
    calendar_register(0x40, "BCDDATE", 0x07),
    calendar_register(0x44, "BCDMON", 0x1f),
    calendar_register(BCDYEAR, "BCDYEAR", 0xff),
    { TICNT, "TICNT", 0, 0xff },
};
constexpr RegisterTable TABLE = REGISTERS;
static_assert(TABLE.fits(RealTimeClock::SIZE / 4));

constexpr std::uint32_t calendar_offset(int field)
{
    return BCDSEC + 4 * static_cast<std::uint32_t>(field);
}

constexpr std::uint32_t RTCCON_ENABLE = 1u << 0;
constexpr std::uint32_t RTCCON_CLKSEL = 1u << 1;
constexpr std::uint32_t RTCCON_CNTSEL = 1u << 2;
constexpr std::uint32_t RTCCON_CLKRST = 1u << 3;
constexpr std::uint32_t RTCALM_ENABLE = 1u << 6;
constexpr std::uint32_t RTCRST_SRSTEN = 1u << 3;
constexpr std::uint32_t TICNT_ENABLE = 1u << 7;
constexpr std::uint32_t TICNT_COUNT = 0x7f;

int from_bcd(std::uint32_t bcd)
{
    return static_cast<int>((bcd & 0xf) + 10 * ((bcd >> 4) & 0xf));
}
std::uint32_t to_bcd(int value)
{
    return static_cast<std::uint32_t>((value / 10) * 16 + value % 10);
}

using Fields = std::array<int, 7>; // in register order, BCDSEC first
Fields fields_of(const RealTimeClock::Calendar& c)
{
    return { c.sec, c.min, c.hour, c.mday, c.wday, c.mon, c.year };
}

bool leap(int year)
{
    return year % 4 == 0;
} // two-digit years of 2000..2099

int days_in_month(int month, int year)
{
    switch (month) {
    case 2: return leap(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11: return 30;
    default: return 31;
    }
}

// One step of a counter that runs first..last; anything at or past last (a value written
// out of range) wraps as last does. Returns whether it carried.
bool step(int& value, int first, int last)
{
    if (value >= last) {
        value = first;
        return true;
    }
    ++value;
    return false;
}
} // namespace

bool RealTimeClock::Calendar::operator==(const Calendar& o) const
{
    return sec == o.sec && min == o.min && hour == o.hour && mday == o.mday && wday == o.wday && mon == o.mon
        && year == o.year;
}

RealTimeClock::RealTimeClock(Services& services)
    : Device(services, "real-time clock", BASE, SIZE)
    , registers_(REGISTERS)
{
    set_calendar(host_local_time());
    restart_divider();
}

// The calendar runs on its own battery and keeps counting through a reset; the control,
// alarm and tick registers go back to their reset values.
void RealTimeClock::reset()
{
    bool was_held = divider_held();
    registers_.reset();
    cancel_tick();
    if (was_held) {
        restart_divider();
    }
}

RealTimeClock::Calendar RealTimeClock::host_local_time()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    return calendar_of(local);
}

// std::tm counts months from 0, weekdays from Sunday as 0 and years from 1900, so tm_year 124
// becomes 24 and a Saturday, 6, becomes 7.
RealTimeClock::Calendar RealTimeClock::calendar_of(const std::tm& time)
{
    // A leap second (60) holds the clock at 59 rather than turn it back to 0.
    return { std::min(time.tm_sec, 59), time.tm_min, time.tm_hour, time.tm_mday, time.tm_wday + 1,
        time.tm_mon + 1, time.tm_year % 100 };
}

std::uint32_t RealTimeClock::bcd(int field) const
{
    return registers_[calendar_offset(field)];
}

std::uint32_t RealTimeClock::alarm(int field) const
{
    return registers_[ALMSEC + 4 * static_cast<std::uint32_t>(field)];
}

bool RealTimeClock::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    return registers_.peek(offset, value);
}

std::uint32_t RealTimeClock::read(std::uint32_t offset, unsigned)
{
    return registers_[offset];
}

void RealTimeClock::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    if (offset >= BCDSEC && offset <= BCDYEAR && !(registers_[RTCCON] & RTCCON_ENABLE)) {
        services().report(std::string("real-time clock: write to ") + TABLE.name(offset)
            + " while RTCCON bit 0 is clear does not take effect");
        return;
    }
    switch (offset) {
    case RTCCON: write_rtccon(value); break;
    case RTCRST:
        if (registers_.write(RTCRST, value) & RTCRST_SRSTEN) {
            services().report(ReportKind::NOT_MODELLED,
                "real-time clock: the round reset of the seconds (RTCRST) is not modelled");
        }
        break;
    case TICNT: write_ticnt(value); break;
    default: registers_.write(offset, value); break;
    }
}

void RealTimeClock::write_rtccon(std::uint32_t value)
{
    bool was_held = divider_held();
    if (registers_.write(RTCCON, value) & (RTCCON_CLKSEL | RTCCON_CNTSEL)) {
        services().report(ReportKind::NOT_MODELLED,
            "real-time clock: the test modes of RTCCON (CLKSEL, CNTSEL) are not modelled");
    }
    if (divider_held() && !was_held) {
        // Clock reset: the divider stops, and with it the seconds and the tick.
        services().scheduler().cancel(second_event_);
        second_event_ = 0;
        cancel_tick();
    } else if (was_held && !divider_held()) {
        restart_divider();
    }
}

void RealTimeClock::write_ticnt(std::uint32_t value)
{
    registers_.write(TICNT, value);
    cancel_tick();
    schedule_tick();
}

RealTimeClock::Calendar RealTimeClock::calendar() const
{
    return { from_bcd(bcd(SEC)), from_bcd(bcd(MIN)), from_bcd(bcd(HOUR)), from_bcd(bcd(MDAY)),
        from_bcd(bcd(WDAY)), from_bcd(bcd(MON)), from_bcd(bcd(YEAR)) };
}

void RealTimeClock::set_calendar(const Calendar& c)
{
    Fields values = fields_of(c);
    for (int i = 0; i < FIELDS; ++i) {
        registers_.write(calendar_offset(i), to_bcd(values[i]));
    }
}

void RealTimeClock::save_state(StateWriter& out) const
{
    registers_.save_state(out);
    out.u64(origin_);
    out.u64(second_edge_);
    services().scheduler().save_event(out, second_event_);
    out.u64(tick_edge_);
    services().scheduler().save_event(out, tick_event_);
}

void RealTimeClock::load_state(StateReader& in)
{
    registers_.load_state(in);
    origin_ = in.u64();
    second_edge_ = in.u64();
    second_event_ = services().scheduler().load_event(in, [this] { second_elapsed(); });
    tick_edge_ = in.u64();
    tick_event_ = services().scheduler().load_event(in, [this] { tick_elapsed(); });
}

bool RealTimeClock::divider_held() const
{
    return registers_[RTCCON] & RTCCON_CLKRST;
}

Cycles RealTimeClock::edge_time(std::uint64_t edge) const
{
    // Computed from the origin with the multiplication first, so rounding does not add up. At 1000
    // Hz edge 1 falls at 7 (7.8 cut down) and edge 128 at exactly 1000.
    return origin_ + edge * services().mclk_hz() / EDGES_PER_SECOND;
}

// Gives the first edge strictly later than t. Truncation can leave the estimate too low and the
// loop corrects it: at 1000 Hz, origin 0 and t = 7, the estimate is 0, edges 0 and 1 (at 0 and 7)
// are not later, and edge 2 at 15 is the result.
std::uint64_t RealTimeClock::next_edge_after(Cycles t) const
{
    std::uint64_t edge = t < origin_ ? 0 : (t - origin_) * EDGES_PER_SECOND / services().mclk_hz();
    while (edge_time(edge) <= t) {
        ++edge;
    }
    return edge;
}

// Starts the phase afresh now, so the first second counts a full second later. RTCCON must already
// have its clock reset bit clear, as schedule_tick books nothing while the divider is held. The
// old events are cancelled, or their handlers would carry on a second chain.
void RealTimeClock::restart_divider()
{
    origin_ = services().now();
    second_edge_ = 0;
    services().scheduler().cancel(second_event_);
    schedule_second();
    cancel_tick();
    schedule_tick();
}

void RealTimeClock::schedule_second()
{
    second_edge_ += EDGES_PER_SECOND;
    second_event_ = services().scheduler().at(edge_time(second_edge_), [this] { second_elapsed(); });
}

void RealTimeClock::second_elapsed()
{
    // Counting comes first so that the alarm sees the new time. The comparison is made once a
    // second: with ALMMIN as the one enabled field, a request comes at each second of the matching
    // minute.
    count_second();
    if (alarm_matches()) {
        services().intc().request(Irq::RTC);
    }
    schedule_second();
}

// Each tick comes count + 1 edges of 1/128 s after the previous one; the first one count + 1
// edges after the write that enabled it.
void RealTimeClock::schedule_tick()
{
    const std::uint32_t ticnt = registers_[TICNT];
    if (!(ticnt & TICNT_ENABLE) || divider_held()) {
        return;
    }
    tick_edge_ = next_edge_after(services().now()) + (ticnt & TICNT_COUNT);
    tick_event_ = services().scheduler().at(edge_time(tick_edge_), [this] { tick_elapsed(); });
}

void RealTimeClock::cancel_tick()
{
    if (tick_event_ != 0) {
        services().scheduler().cancel(tick_event_);
        tick_event_ = 0;
    }
}

void RealTimeClock::tick_elapsed()
{
    services().intc().request(Irq::TICK);
    tick_edge_ += (registers_[TICNT] & TICNT_COUNT) + 1;
    tick_event_ = services().scheduler().at(edge_time(tick_edge_), [this] { tick_elapsed(); });
}

// Only the fields that count change: a field holding a value out of range elsewhere keeps
// its register bits.
void RealTimeClock::count_second()
{
    Calendar before = calendar();
    Calendar c = before;
    if (step(c.sec, 0, 59) && step(c.min, 0, 59) && step(c.hour, 0, 23)) {
        step(c.wday, 1, 7);
        if (step(c.mday, 1, days_in_month(c.mon, c.year)) && step(c.mon, 1, 12)) {
            step(c.year, 0, 99);
        }
    }
    Fields old_values = fields_of(before);
    Fields new_values = fields_of(c);
    for (int i = 0; i < FIELDS; ++i) {
        if (new_values[i] != old_values[i]) {
            registers_.write(calendar_offset(i), to_bcd(new_values[i]));
        }
    }
}

// The alarm fires when every field that RTCALM enables matches the calendar.
bool RealTimeClock::alarm_matches() const
{
    const std::uint32_t rtcalm = registers_[RTCALM];
    if (!(rtcalm & RTCALM_ENABLE) || (rtcalm & 0x3f) == 0) {
        return false;
    }
    static constexpr int ALARM_FIELDS[6] = { SEC, MIN, HOUR, MDAY, MON, YEAR };
    for (int bit = 0; bit < 6; ++bit) {
        if ((rtcalm & (1u << bit)) && alarm(bit) != bcd(ALARM_FIELDS[bit])) {
            return false;
        }
    }
    return true;
}

} // namespace board
