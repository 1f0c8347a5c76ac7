// The PWM timer model on its own: register map, timer clocks, manual update and start,
// one-shot and auto-reload counting, the underflow interrupts, the shared TCON and the
// observation registers as the idle skipping sees them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/devices/interrupt_controller.h"
#include "board/devices/pwm_timers.h"
#include "fake_services.h"

namespace {

using board::Cycles;
using board::NEVER;

enum : std::uint32_t { TCFG0 = 0x00, TCFG1 = 0x04, TCON = 0x08 };
constexpr std::uint32_t tcntb(int n)
{
    return n == 5 ? 0x48 : 0x0c + 12 * n;
}
constexpr std::uint32_t tcmpb(int n)
{
    return 0x10 + 12 * n;
}
constexpr std::uint32_t tcnto(int n)
{
    return n == 5 ? 0x4c : 0x14 + 12 * n;
}
constexpr int field_shift(int n)
{
    return n == 0 ? 0 : 4 + 4 * n;
}
constexpr std::uint32_t START = 1, MANUAL_UPDATE = 2, AUTO_RELOAD = 8;
constexpr std::uint32_t TIMER5_AUTO_RELOAD = 1u << 26;
constexpr std::uint32_t irq_bit(int n)
{
    return 1u << (13 - n);
}

class PwmTimersModel : public ::testing::Test {
protected:
    std::uint32_t read(std::uint32_t offset) { return timers.read(offset, 4); }
    void write(std::uint32_t offset, std::uint32_t value) { timers.write(offset, 4, value); }

    // Sets timer n's field of TCON, keeping the others.
    void set_field(int n, std::uint32_t bits)
    {
        std::uint32_t mask = (n == 0 ? 0x1fu : 0xfu) << field_shift(n);
        write(TCON, (read(TCON) & ~mask) | (bits << field_shift(n)));
    }

    // The two steps every start takes: manual update, then start, with the same reload bit.
    void load_and_start(int n, std::uint16_t count, std::uint32_t reload = 0)
    {
        write(tcntb(n), count);
        set_field(n, MANUAL_UPDATE | reload);
        set_field(n, START | reload);
    }

    Cycles now() { return services.scheduler().now(); }
    void run_for(Cycles cycles) { services.advance(now() + cycles); }
    bool pending(int n) { return services.intc().pending() & irq_bit(n); }
    void clear_pending(int n) { services.intc().write(0x24, 4, irq_bit(n)); }

    test::FakeServices services;
    board::PwmTimers timers { services };
};

TEST_F(PwmTimersModel, NamesEveryRegisterAndNothingElse)
{
    const std::pair<std::uint32_t, const char*> known[] = {
        { 0x00, "TCFG0" },
        { 0x04, "TCFG1" },
        { 0x08, "TCON" },
        { 0x0c, "TCNTB0" },
        { 0x10, "TCMPB0" },
        { 0x14, "TCNTO0" },
        { 0x30, "TCNTB3" },
        { 0x34, "TCMPB3" },
        { 0x38, "TCNTO3" },
        { 0x3c, "TCNTB4" },
        { 0x40, "TCMPB4" },
        { 0x44, "TCNTO4" },
        { 0x48, "TCNTB5" },
        { 0x4c, "TCNTO5" },
    };
    for (const auto& [offset, name] : known) {
        ASSERT_NE(timers.register_name(offset), nullptr) << std::hex << offset;
        EXPECT_STREQ(timers.register_name(offset), name);
    }
    for (std::uint32_t offset : { 0x02u, 0x09u, 0x4du, 0x50u, 0x54u }) {
        EXPECT_EQ(timers.register_name(offset), nullptr) << std::hex << offset;
    }
}

TEST_F(PwmTimersModel, EachTimerCountsAtMclkOverItsPrescalerAndDivider)
{
    struct Case {
        int timer;
        std::uint32_t tcfg0, tcfg1;
        Cycles per_count;
    };
    const Case cases[] = {
        { 0, 0x00, 0x0, 2 }, // reset: prescaler 0, 1/2: 32 MHz
        { 1, 0x31, 0x40, 50 * 32 }, // prescaler 0 shared by timers 0 and 1
        { 3, 0xc700, 0x4000, 200 * 32 }, // 10 kHz, as the stopwatch uses it
        { 3, 0x3f00, 0x4000, 64 * 32 }, // 31.25 kHz
        { 2, 0x0700, 0x200, 8 * 8 }, // prescaler 1 shared by timers 2 and 3
        { 4, 0xff0000, 0x30000, 256 * 16 },
        { 5, 0xff0000, 0x100000, 256 * 4 },
    };
    for (const Case& c : cases) {
        write(TCFG0, c.tcfg0);
        write(TCFG1, c.tcfg1);
        EXPECT_EQ(timers.cycles_per_count(c.timer), c.per_count) << "timer " << c.timer;
        load_and_start(c.timer, 1000);
        run_for(10 * c.per_count - 1);
        EXPECT_EQ(read(tcnto(c.timer)), 991u) << "timer " << c.timer << ": nine counts, the tenth not yet";
        run_for(1);
        EXPECT_EQ(read(tcnto(c.timer)), 990u) << "timer " << c.timer;
        set_field(c.timer, 0);
    }
}

// A reset brings back TCFG0 and TCFG1's reset clock, prescaler 0 and 1/2, for every timer.
TEST_F(PwmTimersModel, ResetBringsBackTheResetClock)
{
    write(TCFG0, 0xffffff);
    write(TCFG1, 0x444444);
    timers.reset();
    for (int n = 0; n < board::PwmTimers::TIMERS; ++n)
        EXPECT_EQ(timers.cycles_per_count(n), 2u) << "timer " << n;
    load_and_start(2, 100);
    run_for(2 * 30);
    EXPECT_EQ(read(tcnto(2)), 70u);
}

TEST_F(PwmTimersModel, ManualUpdateLoadsTheCountWithoutStartingIt)
{
    write(tcntb(3), 31250);
    EXPECT_EQ(read(tcnto(3)), 0u) << "the buffer alone does not reach the counter";
    set_field(3, MANUAL_UPDATE);
    EXPECT_EQ(read(tcnto(3)), 31250u);
    run_for(100000);
    EXPECT_EQ(read(tcnto(3)), 31250u) << "not started";
    EXPECT_FALSE(timers.running(3));
}

TEST_F(PwmTimersModel, OneShotStopsAtZeroWithOneInterrupt)
{
    load_and_start(3, 5);
    Cycles start = now();
    std::vector<Cycles> requests;
    services.advance(start + 100, [&] {
        if (pending(3)) {
            requests.push_back(now() - start);
            clear_pending(3);
        }
    });
    EXPECT_EQ(requests, std::vector<Cycles>({ 10 })) << "five counts of two cycles, then no more";
    EXPECT_EQ(read(tcnto(3)), 0u);
    EXPECT_FALSE(timers.running(3));
    EXPECT_EQ(read(TCON) >> 16 & 0xf, START) << "TCON keeps what was written";
}

TEST_F(PwmTimersModel, AutoReloadRunsOnOneCountAfterZeroFromTheBuffer)
{
    load_and_start(0, 3, AUTO_RELOAD);
    Cycles start = now();
    std::vector<std::uint32_t> counts;
    for (int tick = 0; tick < 9; ++tick) {
        counts.push_back(timers.count(0));
        run_for(2);
    }
    // 3 2 1 0, then the reload: each period is TCNTB + 1 counts.
    EXPECT_EQ(counts, std::vector<std::uint32_t>({ 3, 2, 1, 0, 3, 2, 1, 0, 3 }));

    clear_pending(0);
    std::vector<Cycles> requests;
    services.advance(start + 40, [&] {
        if (pending(0)) {
            requests.push_back(now() - start);
            clear_pending(0);
        }
    });
    EXPECT_EQ(requests, std::vector<Cycles>({ 22, 30, 38 })) << "one request each time the count reaches 0";
}

TEST_F(PwmTimersModel, ANewBufferValueTakesEffectAtTheNextReload)
{
    load_and_start(0, 4, AUTO_RELOAD);
    run_for(2 * 2);
    write(tcntb(0), 10);
    EXPECT_EQ(timers.count(0), 2u) << "the running count is not touched";
    run_for(2 * 3);
    EXPECT_EQ(timers.count(0), 10u) << "reloaded from the new value";
}

TEST_F(PwmTimersModel, StopFreezesTheCountAndStartGoesOnFromIt)
{
    write(TCFG0, 0xc700);
    write(TCFG1, 0x4000);
    load_and_start(3, 0xffff);
    run_for(6400 * 7 + 100);
    set_field(3, 0);
    EXPECT_EQ(read(tcnto(3)), 0xffffu - 7);
    run_for(6400 * 50);
    EXPECT_EQ(read(tcnto(3)), 0xffffu - 7) << "stopped";
    set_field(3, START);
    run_for(6400);
    EXPECT_EQ(read(tcnto(3)), 0xffffu - 8);
}

// A read-modify-write of TCON for one timer leaves a running timer's count and phase alone.
TEST_F(PwmTimersModel, WritingOtherTimersFieldsLeavesARunningTimerAlone)
{
    write(TCFG0, 0x3f00);
    write(TCFG1, 0x4000);
    load_and_start(3, 31250);
    run_for(2048 * 100 + 1000);
    load_and_start(0, 100, AUTO_RELOAD);
    set_field(0, MANUAL_UPDATE);
    set_field(0, 0);
    write(TCFG0, read(TCFG0) | 0x31); // timer 0's prescaler: not timer 3's
    EXPECT_EQ(read(tcnto(3)), 31250u - 100);
    run_for(2048 - 1000);
    EXPECT_EQ(read(tcnto(3)), 31250u - 101) << "the tick falls where it would have";
}

TEST_F(PwmTimersModel, ChangingATimersClockGoesOnAtTheNewRate)
{
    load_and_start(2, 1000); // 2 cycles a count
    run_for(20);
    write(TCFG1, 0x400); // timer 2 at 1/32: 32 cycles a count
    run_for(31);
    EXPECT_EQ(read(tcnto(2)), 990u);
    run_for(1);
    EXPECT_EQ(read(tcnto(2)), 989u);
}

TEST_F(PwmTimersModel, TimerFiveHasNoCompareRegisterAndItsReloadBitIs26)
{
    EXPECT_STREQ(timers.register_name(0x4c), "TCNTO5");
    write(tcntb(5), 2);
    write(TCON, 2u << 24 | TIMER5_AUTO_RELOAD);
    write(TCON, 1u << 24 | TIMER5_AUTO_RELOAD);
    run_for(2 * 3);
    EXPECT_EQ(timers.count(5), 2u) << "reloaded";
    EXPECT_TRUE(pending(5));
}

TEST_F(PwmTimersModel, KeepsBuffersConfigurationAndTconAsWritten)
{
    write(TCFG0, 0x12345678);
    write(TCFG1, 0xffffffff);
    write(tcmpb(4), 0x1234);
    write(tcntb(1), 0xabcd);
    write(TCON, 0xffffffff);
    EXPECT_EQ(read(TCFG0), 0x12345678u) << "dead zone and prescalers";
    EXPECT_EQ(read(TCFG1), 0x0fffffffu) << "six dividers and the DMA field";
    EXPECT_EQ(read(tcmpb(4)), 0x1234u);
    EXPECT_EQ(read(tcntb(1)), 0xabcdu);
    EXPECT_EQ(read(TCON), 0x07ffff1fu) << "the bits the control fields have";
}

TEST_F(PwmTimersModel, WritesToObservationRegistersAreReported)
{
    write(tcnto(3), 5);
    EXPECT_EQ(read(tcnto(3)), 0u);
    ASSERT_EQ(services.reports.size(), 1u);
    EXPECT_NE(services.reports[0].find("TCNTO3"), std::string::npos);
}

TEST_F(PwmTimersModel, PeekAndNextChangeForeseeTheCountWithoutEvents)
{
    write(TCFG0, 0x3f00);
    write(TCFG1, 0x4000);
    EXPECT_EQ(timers.next_change(tcnto(3), now()), NEVER) << "stopped";
    load_and_start(3, 10);
    Cycles start = now();
    std::uint32_t value = 0;
    ASSERT_TRUE(timers.peek(tcnto(3), 4, start + 2048 * 4 + 5, value));
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(timers.next_change(tcnto(3), start), start + 2048);
    EXPECT_EQ(timers.next_change(tcnto(3), start + 2048 * 4 + 5), start + 2048 * 5);
    ASSERT_TRUE(timers.peek(tcnto(3), 4, start + 2048 * 10, value));
    EXPECT_EQ(value, 0u) << "at the underflow the count reads 0";
    ASSERT_TRUE(timers.peek(TCON, 4, start, value));
    EXPECT_EQ(value, read(TCON));
    EXPECT_FALSE(timers.peek(0x50, 4, start, value));
    run_for(2048 * 10);
    EXPECT_EQ(timers.next_change(tcnto(3), now()), NEVER) << "one-shot, run out";
}

// The earliest read meeting a test, as a polling loop on TCNTOn waits for it: the count
// steps down once a tick until the underflow event, and holds while the timer is stopped.
TEST_F(PwmTimersModel, FirstReadMeetingATestFollowsTheCountToTheNextEvent)
{
    using board::ReadCondition;
    struct Case {
        Cycles after; // from the start
        ReadCondition condition;
        Cycles at; // from the start, or NEVER
    };
    constexpr std::uint32_t ALL = 0xffffffffu;
    constexpr Cycles TICK = 2048;
    write(TCFG0, 0x3f00);
    write(TCFG1, 0x4000);
    load_and_start(3, 10); // one-shot: 10 at the start, 0 from tick 10 on
    const Cycles start = now();
    const std::vector<Case> cases = {
        { 0, { ALL, 0, true }, 10 * TICK }, { 0, { ALL, 10, false }, TICK }, { 5, { ALL, 10, true }, 5 },
        { 3 * TICK + 1, { ALL, 7, true }, 3 * TICK + 1 }, { 3 * TICK + 1, { ALL, 3, true }, 7 * TICK },
        { 0, { 3, 0, true }, 2 * TICK }, // 8 is the first multiple of 4
        { 0, { 6, 4, true }, 5 * TICK }, // 5 is the first with bit 2 and without bit 1
        { 0, { 8, 8, false }, 3 * TICK }, // 10, 9 and 8 have bit 3, 7 has not
        { 0, { 2, 2, false }, TICK }, { 3 * TICK, { 8, 0, false }, NEVER }, // from 7 down none has bit 3
        { 0, { 0xffff, 0x10005, true }, NEVER }, // a bit the count cannot have
        { 0, { ALL, 12, true }, NEVER }, // above the count: not before a reload
        { 10 * TICK + 100, { ALL, 0, false }, NEVER }, // run out
    };
    for (const Case& c : cases) {
        Cycles at = 0;
        ASSERT_TRUE(timers.first_read_meeting(tcnto(3), start + c.after, c.condition, at));
        EXPECT_EQ(at, c.at == NEVER ? NEVER : start + c.at)
            << "after " << c.after << ", mask " << c.condition.mask << (c.condition.equal ? " == " : " != ")
            << c.condition.value;
    }

    Cycles at = 0;
    EXPECT_FALSE(timers.first_read_meeting(tcntb(3), start, { ALL, 0, true }, at)) << "not a counter";

    write(TCFG0, 0);
    load_and_start(0, 3, AUTO_RELOAD); // a count every 2 cycles: 3 2 1 0, then 3 again
    const Cycles reload_start = now();
    run_for(7); // past the first underflow event
    ASSERT_TRUE(timers.first_read_meeting(tcnto(0), now(), { ALL, 3, true }, at));
    EXPECT_EQ(at, reload_start + 8) << "one tick after 0 reloads the buffer";
    ASSERT_TRUE(timers.first_read_meeting(tcnto(0), now(), { ALL, 1, true }, at));
    EXPECT_EQ(at, reload_start + 12);

    set_field(0, AUTO_RELOAD); // stopped at its count
    const std::uint32_t held = read(tcnto(0));
    ASSERT_TRUE(timers.first_read_meeting(tcnto(0), now() + 50, { ALL, held, false }, at));
    EXPECT_EQ(at, NEVER);
    ASSERT_TRUE(timers.first_read_meeting(tcnto(0), now() + 50, { ALL, held, true }, at));
    EXPECT_EQ(at, now() + 50);
}

} // namespace

namespace {

// The answer agrees with reading the counter at every tick up to the underflow, for masks
// with bits spread out and both tests.
TEST_F(PwmTimersModel, FirstReadMeetingAgreesWithReadingEveryTick)
{
    write(TCFG0, 0); // a count every 2 cycles
    load_and_start(2, 300);
    const Cycles start = now(), underflow = start + 2 * 300;
    for (std::uint32_t mask : { 0x1u, 0x6u, 0x8u, 0x81u, 0xf0u, 0x100u, 0x1a5u, 0xffffu }) {
        for (std::uint32_t value : { 0u, mask, mask & 0x55u, mask & 0x12cu }) {
            for (bool equal : { true, false }) {
                const board::ReadCondition condition { mask, value, equal };
                for (Cycles after : { start, start + 37, start + 2 * 255 }) {
                    Cycles expected = NEVER;
                    for (Cycles t = after; t <= underflow && expected == NEVER; ++t) {
                        std::uint32_t read = 0;
                        ASSERT_TRUE(timers.peek(tcnto(2), 4, t, read));
                        if (condition.holds(read))
                            expected = t;
                    }
                    Cycles at = 0;
                    ASSERT_TRUE(timers.first_read_meeting(tcnto(2), after, condition, at));
                    EXPECT_EQ(at, expected) << "mask " << mask << (equal ? " == " : " != ") << value
                                            << " after " << after - start;
                }
            }
        }
    }
}

// With CLKCON's timer clock off the counters hold and raise nothing; they go on from their
// count when it comes back.
TEST_F(PwmTimersModel, CountersHoldWhileTheirClockIsOff)
{
    write(TCFG0, 0); // prescaler 0, divider 1/2: a count every 2 cycles
    load_and_start(1, 100);
    run_for(2 * 40);
    services.clkcon &= ~board::PwmTimers::CLOCK_GATE;
    timers.clocks_changed();
    run_for(1000);
    EXPECT_EQ(read(tcnto(1)), 60u);
    EXPECT_FALSE(pending(1));
    services.clkcon |= board::PwmTimers::CLOCK_GATE;
    timers.clocks_changed();
    run_for(2 * 59);
    EXPECT_EQ(read(tcnto(1)), 1u);
    EXPECT_FALSE(pending(1));
    run_for(2);
    EXPECT_TRUE(pending(1)) << "the remaining 60 counts ran once the clock was back";
}

// Every timer's TCFG1 codes: 0 to 3 divide by 2 to 16 everywhere; 01xx divides by 32 on
// timers 0 to 3 and selects TCLK (timer 4) or EXTCLK (timer 5), which nothing models;
// codes with bit 3 set are in no row of the chip's table. A timer with no clock holds its
// count and says why.
TEST_F(PwmTimersModel, EachTimersDividerCodesFollowTheChipsTable)
{
    enum What { DIVIDES, EXTERNAL, UNLISTED };
    struct Case {
        int timer;
        std::uint32_t code;
        What what;
        Cycles per_count; // prescaler 0
    };
    const Case cases[] = {
        { 0, 0, DIVIDES, 2 },
        { 1, 1, DIVIDES, 4 },
        { 2, 2, DIVIDES, 8 },
        { 3, 3, DIVIDES, 16 },
        { 0, 4, DIVIDES, 32 },
        { 0, 5, DIVIDES, 32 },
        { 1, 6, DIVIDES, 32 },
        { 2, 7, DIVIDES, 32 },
        { 3, 5, DIVIDES, 32 },
        { 4, 3, DIVIDES, 16 },
        { 5, 0, DIVIDES, 2 },
        { 4, 4, EXTERNAL, 0 },
        { 4, 7, EXTERNAL, 0 },
        { 5, 4, EXTERNAL, 0 },
        { 5, 6, EXTERNAL, 0 },
        { 0, 8, UNLISTED, 0 },
        { 3, 15, UNLISTED, 0 },
        { 5, 9, UNLISTED, 0 },
    };
    for (const Case& c : cases) {
        const std::string which = "timer " + std::to_string(c.timer) + ", code " + std::to_string(c.code);
        timers.reset();
        services.reports.clear();
        write(TCFG1, c.code << (4 * c.timer));
        EXPECT_EQ(timers.cycles_per_count(c.timer), c.per_count) << which;
        load_and_start(c.timer, 1000);
        if (c.what == DIVIDES) {
            run_for(10 * c.per_count);
            EXPECT_EQ(read(tcnto(c.timer)), 990u) << which;
            EXPECT_TRUE(services.reports.empty()) << which << ": " << services.reports.front();
            continue;
        }
        run_for(100000);
        EXPECT_EQ(read(tcnto(c.timer)), 1000u) << which << ": no clock, no counting";
        EXPECT_FALSE(pending(c.timer)) << which;
        ASSERT_EQ(services.reports.size(), 1u) << which;
        const std::string& report = services.reports[0];
        EXPECT_NE(report.find("timer " + std::to_string(c.timer)), std::string::npos) << report;
        if (c.what == EXTERNAL)
            EXPECT_NE(report.find(c.timer == 4 ? "TCLK" : "EXTCLK"), std::string::npos) << report;
        else
            EXPECT_NE(report.find("code " + std::to_string(c.code) + " is not in"), std::string::npos)
                << report;
    }
}

// Starting a timer in the write that still sets its manual update bit: the count stays at
// TCNTB (following a new TCNTB) until a write clears the bit, and counts from that write;
// the mistake is reported once.
TEST_F(PwmTimersModel, StartWithTheManualUpdateBitStillSetHoldsTheCount)
{
    write(tcntb(3), 100);
    set_field(3, START | MANUAL_UPDATE);
    run_for(1000);
    EXPECT_EQ(read(tcnto(3)), 100u) << "held while the manual update bit is set";
    EXPECT_FALSE(timers.running(3));
    EXPECT_FALSE(pending(3));
    write(tcntb(3), 50);
    EXPECT_EQ(read(tcnto(3)), 50u) << "the held count is TCNTB's";
    run_for(7);
    set_field(3, START);
    run_for(2 * 49);
    EXPECT_EQ(read(tcnto(3)), 1u) << "counting from the write that cleared the bit";
    EXPECT_FALSE(pending(3));
    run_for(2);
    EXPECT_TRUE(pending(3));
    ASSERT_EQ(services.reports.size(), 1u);
    EXPECT_NE(services.reports[0].find("manual update"), std::string::npos) << services.reports[0];

    // A running timer updated again with its start bit on holds too; no second report.
    load_and_start(1, 500, AUTO_RELOAD);
    run_for(2 * 100);
    EXPECT_EQ(read(tcnto(1)), 400u);
    set_field(1, START | MANUAL_UPDATE | AUTO_RELOAD);
    run_for(2 * 100);
    EXPECT_EQ(read(tcnto(1)), 500u);
    EXPECT_FALSE(pending(1));
    set_field(1, START | AUTO_RELOAD);
    run_for(2 * 100);
    EXPECT_EQ(read(tcnto(1)), 400u);
    EXPECT_EQ(services.reports.size(), 1u);
}

} // namespace
