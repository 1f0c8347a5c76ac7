// The real-time clock model on its own: register map, the write gate of RTCCON bit 0, the
// calendar's carries, the tick interrupt's period, the alarm and the kept registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/devices/interrupt_controller.h"
#include "board/devices/rtc.h"
#include "fake_services.h"
#include "month_lengths.h"

namespace board {
// Drives one real-time clock through its register window and its calendar interface, with virtual
// time supplied by fake services. A typical test sets a calendar or writes registers, advances the
// scheduler to an absolute cycle, then compares calendar fields, register reads or the moments at
// which an interrupt bit became pending. Time carries over between the cases of one test, so
// expectations are relative to the current cycle wherever a loop reuses the clock. The printer has
// to sit in the calendar's own namespace, where argument-dependent lookup lets GoogleTest find it
// for failure messages.
void PrintTo(const RealTimeClock::Calendar& c, std::ostream* os)
{
    *os << c.mday << "/" << c.mon << "/" << c.year << " " << c.hour << ":" << c.min << ":" << c.sec << " day "
        << c.wday;
}
} // namespace board

namespace {

using board::Cycles;
using Calendar = board::RealTimeClock::Calendar;

// Offsets count from RTCCON, not from the start of the chip's page: BCDSEC at 0x30 is address
// 0x01d70070 when RTCCON is at 0x01d70040.
enum : std::uint32_t {
    RTCCON = 0x00,
    RTCALM = 0x10,
    ALMSEC = 0x14,
    ALMMIN = 0x18,
    ALMHOUR = 0x1c,
    ALMDAY = 0x20,
    ALMMON = 0x24,
    ALMYEAR = 0x28,
    RTCRST = 0x2c,
    BCDSEC = 0x30,
    BCDMIN = 0x34,
    BCDHOUR = 0x38,
    BCDDAY = 0x3c,
    BCDDATE = 0x40,
    BCDMON = 0x44,
    BCDYEAR = 0x48,
    TICNT = 0x4c,
};
// Virtual time counts cycles of a 64 MHz clock, so one edge of the 1/128 s divider is 64000000 /
// 128 = 500000 cycles, with no remainder to drift.
constexpr Cycles SECOND = 64000000;
constexpr Cycles TICK_EDGE = SECOND / 128;
constexpr std::uint32_t TICK_BIT = 1u << 20, ALARM_BIT = 1u << 1;

// A fresh clock and scheduler for each test, so virtual time starts at 0 and no register setting
// leaks from one test to the next.
class RtcModel : public ::testing::Test {
protected:
    std::uint32_t read(std::uint32_t offset) { return rtc.read(offset, 4); }
    void write(std::uint32_t offset, std::uint32_t value) { rtc.write(offset, 4, value); }
    Cycles now() { return services.scheduler().now(); }
    void run_for(Cycles cycles) { services.advance(now() + cycles); }

    // Times, relative to now, at which the interrupt `bit` is requested within `span`.
    std::vector<Cycles> requests_of(std::uint32_t bit, Cycles span)
    {
        Cycles start = now();
        std::vector<Cycles> times;
        // The callback runs as the scheduler advances and samples the pending bits, so now()
        // inside it is the time of the request. A request that falls exactly at start + span is
        // still recorded.
        services.advance(start + span, [&] {
            if (services.intc().pending() & bit) {
                times.push_back(now() - start);
                // Offset 0x24 is I_ISPC. Writing the bit there clears the request; left pending,
                // it would be recorded again at later callbacks and would hide the next one.
                services.intc().write(0x24, 4, bit);
            }
        });
        return times;
    }

    // Must be declared before rtc, which is constructed from it and is destroyed first.
    test::FakeServices services;
    board::RealTimeClock rtc { services };
};

TEST_F(RtcModel, NamesEveryRegisterAndNothingElse)
{
    const std::pair<std::uint32_t, const char*> known[] = {
        { RTCCON, "RTCCON" },
        { RTCALM, "RTCALM" },
        { ALMSEC, "ALMSEC" },
        { ALMYEAR, "ALMYEAR" },
        { RTCRST, "RTCRST" },
        { BCDSEC, "BCDSEC" },
        { BCDDAY, "BCDDAY" },
        { BCDDATE, "BCDDATE" },
        { BCDYEAR, "BCDYEAR" },
        { TICNT, "TICNT" },
    };
    for (const auto& [offset, name] : known) {
        ASSERT_NE(rtc.register_name(offset), nullptr) << std::hex << offset;
        EXPECT_STREQ(rtc.register_name(offset), name);
    }
    // Two gaps between RTCCON and RTCALM, an address inside BCDSEC, and the first offset past
    // TICNT: a name belongs to a register's exact offset, not to its whole word.
    for (std::uint32_t offset : { 0x04u, 0x0cu, 0x31u, 0x50u }) {
        EXPECT_EQ(rtc.register_name(offset), nullptr) << std::hex << offset;
    }
}

TEST_F(RtcModel, PowersUpWithTheHostsLocalTime)
{
    // The host's second may turn while the clock is being built, so the time is taken on both
    // sides and either value passes.
    Calendar before = board::RealTimeClock::host_local_time();
    test::FakeServices other;
    board::RealTimeClock fresh(other);
    Calendar after = board::RealTimeClock::host_local_time();
    Calendar got = fresh.calendar();
    EXPECT_TRUE(got == before || got == after) << ::testing::PrintToString(got);
}

TEST(RtcCalendarOfHostTime, GivesTheFieldsInTheClocksCounting)
{
    struct Case {
        std::time_t utc;
        Calendar calendar;
        const char* what;
    };
    // Calendar fields run second, minute, hour, day of month, day of week, month, year. The day of
    // week counts from Sunday = 1, so Thursday is 5 and Saturday 7; months count from 1 and the
    // year keeps two digits, 2099 giving 99.
    const Case cases[] = {
        { 1709251199, { 59, 59, 23, 29, 5, 2, 24 }, "Thursday 29 February 2024, 23:59:59" },
        { 946684800, { 0, 0, 0, 1, 7, 1, 0 }, "Saturday 1 January 2000" },
        { 4102444799, { 59, 59, 23, 31, 5, 12, 99 }, "Thursday 31 December 2099, 23:59:59" },
        { 1356998400 + 14 * 3600 + 30 * 60 + 5, { 5, 30, 14, 1, 3, 1, 13 },
            "Tuesday 1 January 2013, 14:30:05" },
        { 1696723200, { 0, 0, 0, 8, 1, 10, 23 }, "Sunday 8 October 2023" },
    };
    for (const Case& c : cases) {
        std::tm broken_down {};
        ASSERT_NE(gmtime_r(&c.utc, &broken_down), nullptr);
        EXPECT_EQ(board::RealTimeClock::calendar_of(broken_down), c.calendar) << c.what;
    }
    // A leap second, as the host's clock may give it: the clock stays at 59.
    std::tm leap {};
    const std::time_t before_leap = 1483228799; // Saturday 31 December 2016, 23:59:59
    ASSERT_NE(gmtime_r(&before_leap, &leap), nullptr);
    // gmtime_r does not produce a 60th second from a POSIX time, so it is set by hand.
    leap.tm_sec = 60;
    EXPECT_EQ(board::RealTimeClock::calendar_of(leap), (Calendar { 59, 59, 23, 31, 7, 12, 16 }));
}

TEST_F(RtcModel, CalendarTakesWritesOnlyWhileBitZeroOfRtcconIsSet)
{
    // Seven different values, so that a register wired to the wrong field would show. The fields
    // are plain binary, while the registers read as BCD.
    rtc.set_calendar({ 1, 2, 3, 4, 5, 6, 7 });
    write(BCDSEC, 0x45);
    write(BCDYEAR, 0x99);
    EXPECT_EQ(read(BCDSEC), 0x01u);
    EXPECT_EQ(read(BCDYEAR), 0x07u);
    EXPECT_EQ(services.reports.size(), 2u) << "each ignored write is reported";

    write(RTCCON, 1);
    // BCDDAY is the day of the month and BCDDATE the day of the week: 0x25 and 0x03 come back
    // below as day 25, weekday 3.
    const std::pair<std::uint32_t, std::uint32_t> writes[] = {
        { BCDSEC, 0x59 },
        { BCDMIN, 0x30 },
        { BCDHOUR, 0x14 },
        { BCDDAY, 0x25 },
        { BCDDATE, 0x03 },
        { BCDMON, 0x12 },
        { BCDYEAR, 0x24 },
    };
    for (const auto& [offset, value] : writes) {
        write(offset, value);
        EXPECT_EQ(read(offset), value) << std::hex << offset;
    }
    EXPECT_EQ(rtc.calendar(), (Calendar { 59, 30, 14, 25, 3, 12, 24 }));
    // The value is cut to the register's width and not checked as BCD: 0xff & 0x3f = 0x3f is kept
    // although it is no valid hour.
    write(BCDHOUR, 0xff);
    EXPECT_EQ(read(BCDHOUR), 0x3fu) << "the hour register has six bits";
    write(RTCCON, 0);
    EXPECT_EQ(read(RTCCON), 0u);
}

TEST_F(RtcModel, CountsSecondsWithTheCarriesOfARealCalendar)
{
    struct Case {
        Calendar before, after;
        const char* why;
    };
    // Only the fields that overflow carry. Day 0 steps to 1 like any other day, and month 0 stays
    // 0 since no month end is reached.
    const Case cases[] = {
        { { 5, 30, 14, 25, 3, 12, 24 }, { 6, 30, 14, 25, 3, 12, 24 }, "a second" },
        { { 59, 59, 12, 1, 2, 1, 13 }, { 0, 0, 13, 1, 2, 1, 13 }, "into a new hour" },
        { { 59, 59, 23, 31, 7, 1, 13 }, { 0, 0, 0, 1, 1, 2, 13 }, "day of week 7 wraps to 1" },
        { { 59, 59, 23, 28, 4, 2, 0 }, { 0, 0, 0, 29, 5, 2, 0 }, "00 (2000) is a leap year" },
        { { 59, 59, 23, 31, 6, 12, 99 }, { 0, 0, 0, 1, 7, 1, 0 }, "the century wraps" },
        { { 59, 59, 23, 0, 6, 0, 13 }, { 0, 0, 0, 1, 7, 0, 13 },
            "day 0 and month 0 as the firmware may write" },
    };
    for (const Case& c : cases) {
        rtc.set_calendar(c.before);
        // next_second() is an absolute time, as advance() expects, so the cases can follow one
        // another on the same clock.
        services.advance(rtc.next_second());
        EXPECT_EQ(rtc.calendar(), c.after) << c.why;
    }
}

// In every month of a common and of a leap year the last day comes after the day before
// it, and its last second carries into the 1st of the next month (of the next year after
// December).
TEST_F(RtcModel, EachMonthEndsAfterItsLastDay)
{
    for (const test::MonthLength& m : test::month_lengths()) {
        SCOPED_TRACE(m);
        // Weekday 3 is arbitrary and need not fit the date: the clock counts the weekday
        // separately, from 3 to 4 here and to 5 at the month's end.
        rtc.set_calendar({ 59, 59, 23, m.days - 1, 3, m.month, m.year });
        services.advance(rtc.next_second());
        EXPECT_EQ(rtc.calendar(), (Calendar { 0, 0, 0, m.days, 4, m.month, m.year }));
        rtc.set_calendar({ 59, 59, 23, m.days, 4, m.month, m.year });
        services.advance(rtc.next_second());
        bool december = m.month == 12;
        // The year is expected to rise without wrapping, so a December of year 99 in the table
        // would not fit this expression; the century's wrap has its own case above.
        EXPECT_EQ(rtc.calendar(),
            (Calendar { 0, 0, 0, 1, 5, december ? 1 : m.month + 1, december ? m.year + 1 : m.year }));
    }
}

TEST_F(RtcModel, SecondsComeOnceASecondOfVirtualTime)
{
    rtc.set_calendar({ 0, 0, 0, 1, 2, 1, 13 });
    EXPECT_EQ(rtc.next_second(), SECOND);
    // One cycle short of the second must still read 0, which pins the change to the exact cycle.
    run_for(SECOND - 1);
    EXPECT_EQ(read(BCDSEC), 0x00u);
    run_for(1);
    EXPECT_EQ(read(BCDSEC), 0x01u);
    run_for(SECOND * 9);
    EXPECT_EQ(read(BCDSEC), 0x10u) << "BCD";
}

TEST_F(RtcModel, TickComesEveryCountPlusOneOver128Seconds)
{
    EXPECT_EQ(requests_of(TICK_BIT, SECOND), std::vector<Cycles>()) << "off at power-on";
    struct Case {
        std::uint32_t ticnt;
        std::vector<Cycles> times;
    };
    // The writes fall on an edge of the 1/128 s clock: the first tick comes count + 1 edges on.
    const Case cases[] = {
        { 0x80, { TICK_EDGE, 2 * TICK_EDGE, 3 * TICK_EDGE } },
        { 0x83, { 4 * TICK_EDGE } },
        { 0xff, { SECOND } },
        { 0x7f, {} },
    };
    for (const Case& c : cases) {
        write(TICNT, c.ticnt);
        EXPECT_EQ(read(TICNT), c.ticnt);
        // The span ends on the last expected tick, and is at least three edges so that the
        // disabled case has time to go wrong. Both ends lie on an edge, which keeps the next case
        // aligned.
        EXPECT_EQ(
            requests_of(TICK_BIT, std::max<Cycles>(3 * TICK_EDGE, c.times.empty() ? 0 : c.times.back())),
            c.times)
            << std::hex << c.ticnt;
        write(TICNT, 0);
    }
}

TEST_F(RtcModel, TickFollowsTheEdgesOfTheClocksDivider)
{
    // The write lands at cycle 250000, between edges. Count 1 means two edges, at 500000 and
    // 1000000, so the first tick is 750000 cycles after the write, or 3/2 edges; the next comes
    // two full edges later, at 7/2.
    run_for(TICK_EDGE / 2);
    write(TICNT, 0x81);
    EXPECT_EQ(rtc.next_tick(), 2 * TICK_EDGE)
        << "two edges of 1/128 s after the write, counted on the divider";
    EXPECT_EQ(
        requests_of(TICK_BIT, 4 * TICK_EDGE), std::vector<Cycles>({ 3 * TICK_EDGE / 2, 7 * TICK_EDGE / 2 }));
}

TEST_F(RtcModel, AlarmFiresWhenTheEnabledFieldsMatch)
{
    rtc.set_calendar({ 57, 10, 8, 1, 2, 1, 13 });
    write(ALMSEC, 0x59);
    // The minute is 10 when the alarm is due, so comparing this field would suppress it.
    write(ALMMIN, 0x11); // not enabled below
    // Bit 6 is the global enable and bit 0 selects seconds. From second 57, the match at 59 comes
    // two seconds on.
    write(RTCALM, 0x41); // alarm on, seconds only
    EXPECT_EQ(requests_of(ALARM_BIT, 3 * SECOND), std::vector<Cycles>({ 2 * SECOND }));
    write(RTCALM, 0x01);
    // Sixty seconds pass second 59 once, so a match does occur in the span and only the cleared
    // bit 6 holds the alarm back.
    EXPECT_EQ(requests_of(ALARM_BIT, 60 * SECOND), std::vector<Cycles>()) << "global alarm enable off";
}

TEST_F(RtcModel, KeepsAlarmAndResetRegisters)
{
    // RTCCON is still 0 here, so these writes also show that its bit 0 gates the calendar and not
    // the alarm registers or RTCRST.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        { RTCALM, 0x7f },
        { ALMSEC, 0x59 },
        { ALMMIN, 0x30 },
        { ALMHOUR, 0x23 },
        { ALMDAY, 0x31 },
        { ALMMON, 0x12 },
        { ALMYEAR, 0x99 },
        { RTCRST, 0x05 },
    };
    for (const auto& [offset, value] : cases) {
        write(offset, value);
        EXPECT_EQ(read(offset), value) << std::hex << offset;
        std::uint32_t peeked = 0;
        ASSERT_TRUE(rtc.peek(offset, 4, now(), peeked));
        EXPECT_EQ(peeked, value);
    }
}

// At power-on and after a reset: the alarm's day and month read 1, the other control,
// alarm and tick registers 0.
TEST_F(RtcModel, ControlAlarmAndTickRegistersStartAtTheirResetValues)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        { RTCCON, 0 },
        { RTCALM, 0 },
        { ALMSEC, 0 },
        { ALMMIN, 0 },
        { ALMHOUR, 0 },
        { ALMDAY, 0x01 },
        { ALMMON, 0x01 },
        { ALMYEAR, 0 },
        { RTCRST, 0 },
        { TICNT, 0 },
    };
    // The first pass checks the power-on values, then dirties every listed register and resets;
    // the second pass therefore sees what the reset restored.
    for (const char* when : { "power-on", "reset" }) {
        for (const auto& [offset, value] : cases) {
            EXPECT_EQ(read(offset), value) << when << ", register at 0x" << std::hex << offset;
        }
        for (const auto& [offset, value] : cases) {
            write(offset, 0x0f);
        }
        rtc.reset();
    }
}

// Idle skipping predicts the reads of a polling loop with peek and next_change: up to the
// clock's next event every register reads as they predicted, and the calendar changes
// with that event, the counting of a second.
TEST_F(RtcModel, ReadsUpToTheNextEventAreWhatPeekAndNextChangePredict)
{
    rtc.set_calendar({ 59, 59, 23, 31, 7, 12, 99 }); // every field changes at the next second
    const Cycles start = now();
    // The three-second bound keeps the window finite should the scheduler's next event lie far
    // off.
    const Cycles next_event = std::min(services.scheduler().next_time(), start + 3 * SECOND);
    struct Prediction {
        std::uint32_t offset, value;
        Cycles changes;
    };
    std::vector<Prediction> predictions;
    for (std::uint32_t offset = 0; offset < 0x50; offset += 4) {
        std::uint32_t value = 0;
        if (rtc.register_name(offset) != nullptr && rtc.peek(offset, 4, start, value))
            predictions.push_back({ offset, value, rtc.next_change(offset, start) });
    }
    // Offsets 0x00 to 0x4c hold 20 words, of which the three between RTCCON and RTCALM are
    // unnamed, leaving 17.
    ASSERT_EQ(predictions.size(), 17u) << "every register can be peeked";
    // Just after the start, halfway, and the last cycle before the event, where a change made too
    // early would show.
    for (Cycles t : { start + 1, start + (next_event - start) / 2, next_event - 1 }) {
        for (const Prediction& p : predictions) {
            std::uint32_t ahead = 0;
            ASSERT_TRUE(rtc.peek(p.offset, 4, t, ahead));
            // A prediction binds only before its change time; from p.changes on, any value is
            // accepted.
            EXPECT_TRUE(t >= p.changes || ahead == p.value)
                << rtc.register_name(p.offset) << " peeked for " << t;
        }
        services.advance(t);
        for (const Prediction& p : predictions) {
            EXPECT_TRUE(t >= p.changes || read(p.offset) == p.value)
                << rtc.register_name(p.offset) << " read at " << t;
        }
    }
    // Shows that the window really ended at the counting of a second, not at the three-second
    // bound or some other event.
    EXPECT_EQ(next_event, rtc.next_second());
    services.advance(next_event);
    EXPECT_EQ(rtc.calendar(), (Calendar { 0, 0, 0, 1, 1, 1, 0 }));
}

TEST_F(RtcModel, ClockResetHoldsTheSecondsUntilReleased)
{
    rtc.set_calendar({ 0, 0, 0, 1, 2, 1, 13 });
    run_for(SECOND / 2);
    // Bit 3 holds the clock in reset. The half second already counted is dropped, so the release
    // at 3.5 s puts the next second at 4.5 s and not at 4 s.
    write(RTCCON, 0x8);
    run_for(3 * SECOND);
    EXPECT_EQ(read(BCDSEC), 0x00u);
    write(RTCCON, 0x0);
    EXPECT_EQ(rtc.next_second(), now() + SECOND) << "a whole second from the release";
}

} // namespace
