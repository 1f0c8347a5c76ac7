// The real-time clock model on its own: register map, the write gate of RTCCON bit 0, the
// calendar's carries, the tick interrupt's period, the alarm and the kept registers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/devices/interrupt_controller.h"
#include "board/devices/rtc.h"
#include "fake_services.h"

namespace {

using board::Cycles;
using board::NEVER;
using Calendar = board::RealTimeClock::Calendar;

// Drives a real-time clock model through its register interface and checks what it counts and
// which interrupts it raises. The fixture joins the clock to fake services that supply a scheduler
// and an interrupt controller, so time moves only when a test advances it. A test sets the
// calendar or writes registers, advances virtual time, then reads registers back or collects the
// times at which an interrupt bit became pending. Expected times are exact cycle counts, so where
// a test starts relative to the clock's second and 1/128 s edges matters.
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
    // Holds the day of the month, while BCDDATE holds the day of the week, 1 to 7: writing 0x25
    // here and 0x03 there gives a calendar with mday 25 and wday 3.
    BCDDAY = 0x3c,
    BCDDATE = 0x40,
    BCDMON = 0x44,
    BCDYEAR = 0x48,
    TICNT = 0x4c,
};
// Cycles in one virtual second. It divides by 128 without remainder, giving 500000 cycles a tick
// edge, so expected tick times are whole cycles.
constexpr Cycles SECOND = 64000000;
constexpr Cycles TICK_EDGE = SECOND / 128;
constexpr std::uint32_t TICK_BIT = 1u << 20, ALARM_BIT = 1u << 1;

class RtcModel : public ::testing::Test {
protected:
    std::uint32_t read(std::uint32_t offset) { return rtc.read(offset, 4); }
    void write(std::uint32_t offset, std::uint32_t value) { rtc.write(offset, 4, value); }
    Cycles now() { return services.scheduler().now(); }
    // Turns a relative span into the absolute time that advance() takes.
    void run_for(Cycles cycles) { services.advance(now() + cycles); }

    // Times, relative to now, at which the interrupt `bit` is requested within `span`.
    std::vector<Cycles> requests_of(std::uint32_t bit, Cycles span)
    {
        // Kept because now() moves during the advance; the results are differences from this
        // point. The call leaves the clock at the end of the span, so a following call carries on
        // from there.
        Cycles start = now();
        std::vector<Cycles> times;
        services.advance(start + span, [&] {
            if (services.intc().pending() & bit) {
                times.push_back(now() - start);
                // Clears the request just recorded. A bit left pending would be counted again at
                // later callbacks and hide the next real request.
                services.intc().write(0x24, 4, bit);
            }
        });
        return times;
    }

    // Must stay declared before rtc, which is constructed from it and has to be destroyed first.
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
        // Stops the test on a null name, which the string comparison below could not report as a
        // plain mismatch.
        ASSERT_NE(rtc.register_name(offset), nullptr) << std::hex << offset;
        EXPECT_STREQ(rtc.register_name(offset), name);
    }
    // Two gaps in the map, an address inside BCDSEC and the first address past TICNT.
    for (std::uint32_t offset : { 0x04u, 0x0cu, 0x31u, 0x50u }) {
        EXPECT_EQ(rtc.register_name(offset), nullptr) << std::hex << offset;
    }
}

TEST_F(RtcModel, PowersUpWithTheHostsLocalTime)
{
    // The host's second may roll over while the model is being built, so its time is bracketed by
    // two readings and may equal either.
    Calendar before = board::RealTimeClock::host_local_time();
    test::FakeServices other;
    board::RealTimeClock fresh(other);
    Calendar after = board::RealTimeClock::host_local_time();
    Calendar got = fresh.calendar();
    EXPECT_TRUE(got == before || got == after) << got.hour << ":" << got.min << ":" << got.sec;
    EXPECT_GE(got.wday, 1);
    EXPECT_LE(got.wday, 7);
}

TEST_F(RtcModel, CalendarTakesWritesOnlyWhileBitZeroOfRtcconIsSet)
{
    // set_calendar() works with the write gate closed. Seven different values make a mix-up
    // between fields visible.
    rtc.set_calendar({ 1, 2, 3, 4, 5, 6, 7 });
    write(BCDSEC, 0x45);
    write(BCDYEAR, 0x99);
    EXPECT_EQ(read(BCDSEC), 0x01u);
    EXPECT_EQ(read(BCDYEAR), 0x07u);
    EXPECT_EQ(services.reports.size(), 2u) << "each ignored write is reported";

    write(RTCCON, 1);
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
    // Fields run second, minute, hour, day of month, day of week, month, year, in decimal rather
    // than BCD. The extra parentheses keep the commas in the braces from splitting the macro's
    // argument.
    EXPECT_TRUE((rtc.calendar() == Calendar { 59, 30, 14, 25, 3, 12, 24 }));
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
    const Case cases[] = {
        { { 5, 30, 14, 25, 3, 12, 24 }, { 6, 30, 14, 25, 3, 12, 24 }, "a second" },
        { { 59, 59, 12, 1, 2, 1, 13 }, { 0, 0, 13, 1, 2, 1, 13 }, "into a new hour" },
        { { 59, 59, 23, 30, 1, 1, 13 }, { 0, 0, 0, 31, 2, 1, 13 }, "January has 31 days" },
        { { 59, 59, 23, 31, 7, 1, 13 }, { 0, 0, 0, 1, 1, 2, 13 }, "day of week 7 wraps to 1" },
        { { 59, 59, 23, 30, 4, 4, 13 }, { 0, 0, 0, 1, 5, 5, 13 }, "April has 30 days" },
        { { 59, 59, 23, 28, 4, 2, 23 }, { 0, 0, 0, 1, 5, 3, 23 }, "February of 23 has 28" },
        { { 59, 59, 23, 28, 4, 2, 24 }, { 0, 0, 0, 29, 5, 2, 24 }, "24 is a leap year" },
        { { 59, 59, 23, 28, 4, 2, 0 }, { 0, 0, 0, 29, 5, 2, 0 }, "00 (2000) is a leap year" },
        { { 59, 59, 23, 29, 4, 2, 24 }, { 0, 0, 0, 1, 5, 3, 24 }, "after the 29th of a leap February" },
        { { 59, 59, 23, 31, 6, 12, 99 }, { 0, 0, 0, 1, 7, 1, 0 }, "the century wraps" },
        { { 59, 59, 23, 0, 6, 0, 13 }, { 0, 0, 0, 1, 7, 0, 13 },
            "day 0 and month 0 as the firmware may write" },
    };
    for (const Case& c : cases) {
        rtc.set_calendar(c.before);
        // Advances exactly to the next carry, so each case sees one second pass wherever the
        // previous case left the clock.
        services.advance(rtc.next_second());
        Calendar got = rtc.calendar();
        EXPECT_TRUE(got == c.after) << c.why << ": " << got.mday << "/" << got.mon << "/" << got.year << " "
                                    << got.hour << ":" << got.min << ":" << got.sec << " day " << got.wday;
    }
}

TEST_F(RtcModel, SecondsComeOnceASecondOfVirtualTime)
{
    rtc.set_calendar({ 0, 0, 0, 1, 2, 1, 13 });
    EXPECT_EQ(rtc.next_second(), SECOND);
    // One cycle short of the second nothing has changed; the next single cycle makes the count 1.
    run_for(SECOND - 1);
    EXPECT_EQ(read(BCDSEC), 0x00u);
    run_for(1);
    EXPECT_EQ(read(BCDSEC), 0x01u);
    // 1 + 9 = 10 seconds, which reads 0x10 and not 0x0a.
    run_for(SECOND * 9);
    EXPECT_EQ(read(BCDSEC), 0x10u) << "BCD";
}

TEST_F(RtcModel, TickComesEveryCountPlusOneOver128Seconds)
{
    // A whole second is 128 edges, so this also leaves the clock on an edge for the cases below.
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
        // The span reaches the last expected time, or three edges if that is longer. Either way it
        // is a whole number of edges, which keeps the next case's write on an edge.
        EXPECT_EQ(
            requests_of(TICK_BIT, std::max<Cycles>(3 * TICK_EDGE, c.times.empty() ? 0 : c.times.back())),
            c.times)
            << std::hex << c.ticnt;
        write(TICNT, 0);
    }
}

TEST_F(RtcModel, TickFollowsTheEdgesOfTheClocksDivider)
{
    run_for(TICK_EDGE / 2);
    write(TICNT, 0x81);
    // The write comes at cycle 250000 with count 1, so the tick is due two edges on the divider
    // from zero, at 1000000, and not two full periods after the write.
    EXPECT_EQ(rtc.next_tick(), 2 * TICK_EDGE)
        << "two edges of 1/128 s after the write, counted on the divider";
    // Relative to the write at half an edge, ticks at edges 2 and 4 come after 1.5 and 3.5 edges;
    // the next, at edge 6, lies outside the span.
    EXPECT_EQ(
        requests_of(TICK_BIT, 4 * TICK_EDGE), std::vector<Cycles>({ 3 * TICK_EDGE / 2, 7 * TICK_EDGE / 2 }));
}

TEST_F(RtcModel, AlarmFiresWhenTheEnabledFieldsMatch)
{
    rtc.set_calendar({ 57, 10, 8, 1, 2, 1, 13 });
    write(ALMSEC, 0x59);
    // The calendar's minute is 10, so comparing this field would prevent the match at second 59.
    write(ALMMIN, 0x11); // not enabled below
    // Bit 6 is the global enable and bit 0 selects the seconds. Starting from second 57, the match
    // with 59 comes after 2 seconds.
    write(RTCALM, 0x41); // alarm on, seconds only
    EXPECT_EQ(requests_of(ALARM_BIT, 3 * SECOND), std::vector<Cycles>({ 2 * SECOND }));
    write(RTCALM, 0x01);
    // Sixty seconds pass through second 59 once more, so the silence comes from the cleared global
    // enable and not from a missing match.
    EXPECT_EQ(requests_of(ALARM_BIT, 60 * SECOND), std::vector<Cycles>()) << "global alarm enable off";
}

TEST_F(RtcModel, KeepsAlarmAndResetRegisters)
{
    // RTCCON is left at its power-on value, with bit 0 clear, so these registers are writable
    // without the gate that guards the calendar.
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
    EXPECT_EQ(rtc.next_change(BCDSEC, now()), NEVER) << "the calendar changes only on its events";
}

TEST_F(RtcModel, ClockResetHoldsTheSecondsUntilReleased)
{
    rtc.set_calendar({ 0, 0, 0, 1, 2, 1, 13 });
    run_for(SECOND / 2);
    // Bit 3 holds the divider. Half a second has already run and three more pass, yet the seconds
    // stay at 0.
    write(RTCCON, 0x8);
    run_for(3 * SECOND);
    EXPECT_EQ(read(BCDSEC), 0x00u);
    write(RTCCON, 0x0);
    // The half second counted before the hold is dropped: the first carry is a full SECOND after
    // the release.
    EXPECT_EQ(rtc.next_second(), now() + SECOND) << "a whole second from the release";
}

} // namespace
