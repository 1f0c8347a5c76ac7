// The timers driver on the virtual board: software and timer-3 delays in virtual time,
// the stopwatch and the timeout, timer 0's periodic and one-shot interrupt, zero counts,
// and TCON updates that keep the fields of the timers they do not own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "input_test_support.h"
#include "read_modify_write_support.h"

namespace {

constexpr std::uint32_t TCFG0 = 0x00, TCFG1 = 0x04, TCON = 0x08;
constexpr std::uint32_t TCNTB0 = 0x0c, TCNTB3 = 0x30, TCNTO0 = 0x14, TCNTO3 = 0x38, TCNTB4 = 0x3c,
                        TCNTO4 = 0x44, TCNTB5 = 0x48, TCNTO5 = 0x4c;
constexpr std::uint32_t TCON_ADDRESS = 0x01d50008, I_ISPC = 0x01e00024;
constexpr std::uint32_t PISR_TIMER0 = 0x0c7fff54, PISR_TIMER1 = 0x0c7fff50;
constexpr std::uint32_t BIT_TIMER0 = 1u << 13, BIT_TIMER1 = 1u << 12, BIT_GLOBAL = 1u << 26;
constexpr std::uint32_t TIMER0_AUTO_RELOAD = 1u << 3;
constexpr std::uint32_t TIMER_ONE_SHOT = 0, TIMER_INTERVAL = 1;
constexpr std::uint32_t SCRATCH = 0x0c090200; // free SDRAM below the image

using test::Timed;

class TimersDriver : public test::InputDriverTest {
protected:
    void SetUp() override
    {
        InputDriverTest::SetUp();
        h.call("timers_init");
    }

    std::uint32_t timer_register(std::uint32_t offset) { return h.board().timers().read(offset, 4); }
    void set_timer_register(std::uint32_t offset, std::uint32_t value)
    {
        h.board().timers().write(offset, 4, value);
    }
    std::uint32_t tcon_field(int shift) { return timer_register(TCON) >> shift & 0xf; }
    std::uint32_t intmsk() { return h.board().interrupt_controller().mask(); }

    // A handler that acknowledges timer 0 and counts its entries.
    test::CountingIrqHandler& timer0_handler()
    {
        if (!counting_) {
            counting_ = std::make_unique<test::CountingIrqHandler>(h.board(),
                test::CountingIrqHandler::Store { I_ISPC, BIT_TIMER0 },
                test::CountingIrqHandler::Store { SCRATCH, 0 });
        }
        return *counting_;
    }

    // Timers 4 and 5 counting as the scale emulator runs them (15625 Hz, one-shot), and
    // timer 3 as a stopwatch.
    void start_timers_3_4_5()
    {
        h.call("timer3_start");
        set_timer_register(TCFG0, timer_register(TCFG0) | 0xff0000);
        set_timer_register(TCFG1, timer_register(TCFG1) | 0x330000);
        set_timer_register(TCNTB4, 15625);
        set_timer_register(TCNTB5, 15625);
        set_timer_register(TCON, timer_register(TCON) | 0x2200000);
        set_timer_register(TCON, (timer_register(TCON) & ~0x2200000u) | 0x1100000);
    }

private:
    std::unique_ptr<test::CountingIrqHandler> counting_;
};

TEST_F(TimersDriver, InitStopsAndZeroesAllSixTimers)
{
    start_timers_3_4_5();
    auto writes = h.register_writes_during([&] { h.call("timers_init"); });
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        { "TCFG0", 0 },
        { "TCFG1", 0 },
        { "TCNTB0", 0 },
        { "TCMPB0", 0 },
        { "TCNTB1", 0 },
        { "TCMPB1", 0 },
        { "TCNTB2", 0 },
        { "TCMPB2", 0 },
        { "TCNTB3", 0 },
        { "TCMPB3", 0 },
        { "TCNTB4", 0 },
        { "TCMPB4", 0 },
        { "TCNTB5", 0 },
        { "TCON", 0x2222202 },
        { "TCON", 0 },
    };
    EXPECT_EQ(writes, expected);
    for (int n = 0; n < 6; ++n) {
        EXPECT_FALSE(h.board().timers().running(n)) << "timer " << n;
        EXPECT_EQ(h.board().timers().count(n), 0u) << "timer " << n;
    }
}

TEST_F(TimersDriver, Timer3DelaysWaitTheirLengthInVirtualTime)
{
    struct Case {
        const char* function;
        std::uint32_t n;
        double ms;
    };
    const Case cases[] = {
        { "timer3_delay_ms", 0, 0 },
        { "timer3_delay_ms", 1, 1 },
        { "timer3_delay_ms", 250, 250 },
        { "timer3_delay_s", 0, 0 },
        { "timer3_delay_s", 1, 1000 },
        { "timer3_delay_s", 5, 5000 },
    };
    for (const Case& c : cases) {
        Timed timed = timed_call(c.function, { c.n });
        // Each period adds the few microseconds of reloading timer 3.
        EXPECT_GE(timed.ms, c.ms) << c.function << "(" << c.n << ")";
        EXPECT_LE(timed.ms, c.ms * 1.02 + 0.02) << c.function << "(" << c.n << ")";
        EXPECT_EQ(timer_register(TCNTO3), 0u)
            << c.function << "(" << c.n << ") leaves timer 3 run out or stopped";
    }
}

TEST_F(TimersDriver, DelayInSecondsCountsOneSecondPeriodsAt31250Hz)
{
    auto writes = h.register_writes_during([&] { h.call("timer3_delay_s", { 5 }); });
    int periods = 0;
    for (const auto& [name, value] : writes) {
        if (name == "TCNTB3") {
            EXPECT_EQ(value, 31250u);
            ++periods;
        }
    }
    EXPECT_EQ(periods, 5);
    EXPECT_EQ(timer_register(TCFG0) >> 8 & 0xff, 0x3fu);
    EXPECT_EQ(timer_register(TCFG1) >> 12 & 0xf, 4u);
    EXPECT_EQ(h.board().timers().cycles_per_count(3), 64000000u / 31250);
}

TEST_F(TimersDriver, StopwatchCountsHundredsOfMicroseconds)
{
    h.call("timer3_start");
    EXPECT_LE(h.call("timer3_stop"), 1u) << "stopped right after the start";

    h.call("timer3_start");
    h.run_for_ms(123.45);
    EXPECT_NEAR(h.call("timer3_stop"), 1234.0, 1.0);
    EXPECT_EQ(h.board().timers().cycles_per_count(3), 6400u) << "10 kHz";

    h.call("timer3_start");
    h.run_for_ms(10000);
    EXPECT_EQ(h.call("timer3_stop"), 65535u) << "run out after 6.5535 s";
}

TEST_F(TimersDriver, TimeoutRunsOutAfterItsCountsAndStaysAnsweredAfterStop)
{
    h.call("timer3_start_timeout", { 50 });
    EXPECT_EQ(h.call("timer3_timeout"), 0u);
    h.run_for_ms(4.8);
    EXPECT_EQ(h.call("timer3_timeout"), 0u);
    h.run_for_ms(0.3);
    EXPECT_EQ(h.call("timer3_timeout"), 1u);

    h.call("timer3_start_timeout", { 50 });
    h.call("timer3_stop");
    h.run_for_ms(10);
    EXPECT_EQ(h.call("timer3_timeout"), 0u) << "stopped before running out: the frozen count answers";
}

// A zero count would never read as loaded; the timeout has then run out from the start.
TEST_F(TimersDriver, ZeroTimeoutHasRunOutAtOnce)
{
    Timed timed = timed_call("timer3_start_timeout", { 0 });
    EXPECT_LT(timed.ms, 0.1);
    EXPECT_EQ(h.call("timer3_timeout"), 1u);
    EXPECT_FALSE(h.board().timers().running(3));
}

TEST_F(TimersDriver, SoftwareDelaysKeepTheBoardsLoopRates)
{
    EXPECT_LT(timed_call("sw_delay_ms", { 0 }).ms, 0.01);
    EXPECT_LT(timed_call("sw_delay_s", { 0 }).ms, 0.01);

    Timed timed = timed_call("sw_delay_ms", { 30 });
    EXPECT_NEAR(timed.ms, 30.0, 30.0 * 0.02);
    EXPECT_EQ(h.board().read_u32(h.symbol("_ZL7loop_ms")), 487u);

    timed = timed_call("sw_delay_s", { 1 });
    EXPECT_NEAR(timed.ms, 1000.0, 1000.0 * 0.02);
    EXPECT_EQ(h.board().read_u32(h.symbol("_ZL6loop_s")), 487440u);
}

// The core's instruction time makes the delay loop run at the board's 487.0 passes per
// millisecond: 30 ms more asked of sw_delay_ms take 30 ms more, to the cycle.
TEST_F(TimersDriver, DelayLoopMakes487PassesAMillisecond)
{
    auto cycles_of = [&](std::uint32_t ms) {
        board::Cycles start = h.board().now();
        h.call("sw_delay_ms", { ms });
        return h.board().now() - start;
    };
    const board::Cycles one = cycles_of(1), thirty_one = cycles_of(31);
    EXPECT_NEAR(static_cast<double>(thirty_one - one), 30 * 64000.0, 1.0);
}

TEST_F(TimersDriver, OpenTickChoosesClockAndCountByRate)
{
    struct Case {
        std::uint32_t tps, count;
    };
    const Case cases[] = { { 1, 40000 }, { 10, 4000 }, { 50, 8000 }, { 100, 4000 }, { 1000, 4000 },
        { 2000, 16000 }, { 65535, 488 } };
    std::uint32_t isr = test::CountingIrqHandler::ADDRESS;
    for (const Case& c : cases) {
        h.call("timer0_open_tick", { isr, c.tps });
        EXPECT_EQ(timer_register(TCNTB0), c.count) << c.tps << " ticks per second";
        EXPECT_EQ(tcon_field(0), 0x9u) << "started with auto-reload";
        EXPECT_EQ(h.board().timers().cycles_per_count(0) * c.count, 64000000u / c.tps)
            << c.tps << " ticks per second: the timer clock times the count makes the period";
        h.call("timer0_close");
    }
}

TEST_F(TimersDriver, OpenTickInterruptsTpsTimesASecond)
{
    std::uint32_t isr = test::CountingIrqHandler::ADDRESS;
    test::CountingIrqHandler& handler = timer0_handler();
    h.call("timer0_open_tick", { isr, 50 });
    EXPECT_EQ(h.board().read_u32(PISR_TIMER0), isr);
    EXPECT_EQ(intmsk() & (BIT_TIMER0 | BIT_GLOBAL), 0u);
    h.run_for_ms(1010);
    EXPECT_EQ(handler.entries(), 50u);
}

TEST_F(TimersDriver, OpenMsIntervalAndOneShot)
{
    std::uint32_t isr = test::CountingIrqHandler::ADDRESS;
    test::CountingIrqHandler& handler = timer0_handler();

    h.call("timer0_open_ms", { isr, 250, TIMER_INTERVAL });
    EXPECT_EQ(timer_register(TCNTB0), 2500u);
    EXPECT_TRUE(timer_register(TCON) & TIMER0_AUTO_RELOAD);
    EXPECT_EQ(h.board().timers().cycles_per_count(0), 6400u) << "10 kHz";
    h.run_for_ms(1010);
    EXPECT_EQ(handler.entries(), 4u);

    h.call("timer0_close");
    board::Cycles start = h.board().now();
    h.call("timer0_open_ms", { isr, 250, TIMER_ONE_SHOT });
    EXPECT_EQ(timer_register(TCNTB0), 2500u);
    EXPECT_FALSE(timer_register(TCON) & TIMER0_AUTO_RELOAD);
    h.run_for_ms(1010);
    EXPECT_EQ(handler.entries(), 5u) << "one more, once";
    EXPECT_EQ(timer_register(TCNTO0), 0u);
    ASSERT_FALSE(h.board().exceptions().empty());
    EXPECT_NEAR(h.board().seconds_from_cycles(h.board().exceptions().back().first - start), 0.250, 0.001);
}

TEST_F(TimersDriver, OpenMsBeyondTheCountsRangeTakesTheLongestPeriod)
{
    h.call("timer0_open_ms", { test::CountingIrqHandler::ADDRESS, 7000, TIMER_ONE_SHOT });
    EXPECT_EQ(timer_register(TCNTB0), 65535u) << "not 70000 cut to 16 bits (4464)";
}

// A zero rate times nothing: timer 0 stays closed instead of reloading 0 at every clock.
TEST_F(TimersDriver, ZeroRatesLeaveTimer0Closed)
{
    struct Case {
        const char* function;
        std::vector<std::uint32_t> args;
    };
    std::uint32_t isr = test::CountingIrqHandler::ADDRESS;
    const Case cases[] = {
        { "timer0_open_tick", { isr, 0 } },
        { "timer0_open_ms", { isr, 0, TIMER_INTERVAL } },
        { "timer0_open_ms", { isr, 0, TIMER_ONE_SHOT } },
    };
    test::CountingIrqHandler& handler = timer0_handler();
    for (const Case& c : cases) {
        h.call("timer0_open_tick", { isr, 100 });
        h.call(c.function, c.args);
        h.run_for_ms(50);
        EXPECT_EQ(handler.entries(), 0u) << c.function;
        EXPECT_FALSE(h.board().timers().running(0)) << c.function;
        EXPECT_TRUE(intmsk() & BIT_TIMER0) << c.function;
        EXPECT_EQ(h.board().read_u32(PISR_TIMER0), h.symbol("isr_TIMER0_dummy")) << c.function;
    }
}

TEST_F(TimersDriver, CloseStopsTimer0AndPutsTheTrapHandlerBack)
{
    test::CountingIrqHandler& handler = timer0_handler();
    h.call("timer0_open_tick", { test::CountingIrqHandler::ADDRESS, 1000 });
    h.run_for_ms(5.5);
    auto writes = h.register_writes_during([&] { h.call("timer0_close"); });
    std::vector<std::pair<std::string, std::uint32_t>> timer_writes;
    for (const auto& write : writes) {
        if (write.first != "INTMSK")
            timer_writes.push_back(
                { write.first, write.first == "TCON" ? write.second & 0x1f : write.second });
    }
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        { "TCNTB0", 0 },
        { "TCMPB0", 0 },
        { "TCON", 0x2 },
        { "TCON", 0x0 },
    };
    EXPECT_EQ(timer_writes, expected) << "buffers zeroed, the zero count loaded, timer 0 stopped";
    EXPECT_TRUE(intmsk() & BIT_TIMER0);
    EXPECT_EQ(h.board().read_u32(PISR_TIMER0), h.symbol("isr_TIMER0_dummy"));
    std::uint32_t entries = handler.entries();
    h.run_for_ms(10);
    EXPECT_EQ(handler.entries(), entries);
    EXPECT_EQ(timer_register(TCNTO0), 0u);
}

TEST_F(TimersDriver, OpeningAndClosingTimer0LeavesTimers345Running)
{
    start_timers_3_4_5();
    board::Cycles started = h.board().now();
    std::uint32_t tcon_before = timer_register(TCON) & 0x7ff0000;
    std::uint32_t prescalers_before = timer_register(TCFG0) & 0xffff00;
    std::uint32_t dividers_before = timer_register(TCFG1) & 0xfff000;
    std::uint32_t isr = test::CountingIrqHandler::ADDRESS;
    timer0_handler();

    h.call("timer0_open_tick", { isr, 2000 });
    h.call("timer0_close");
    h.call("timer0_open_ms", { isr, 20, TIMER_INTERVAL });
    h.call("timer0_close");
    h.call("timer0_open_ms", { isr, 20, TIMER_ONE_SHOT });

    EXPECT_EQ(timer_register(TCON) & 0x7ff0000, tcon_before) << "fields of timers 3, 4 and 5";
    EXPECT_EQ(timer_register(TCFG0) & 0xffff00, prescalers_before) << "prescalers 1 and 2";
    EXPECT_EQ(timer_register(TCFG1) & 0xfff000, dividers_before) << "dividers of timers 3, 4 and 5";
    board::Cycles per_count = h.board().timers().cycles_per_count(4);
    std::uint32_t counted = static_cast<std::uint32_t>((h.board().now() - started) / per_count);
    EXPECT_EQ(timer_register(TCNTO4), 15625 - counted);
    EXPECT_EQ(timer_register(TCNTO5), 15625 - counted);
    EXPECT_TRUE(h.board().timers().running(3));
    EXPECT_GT(h.call("timer3_stop"), 0u);
}

// An interrupt whose handler updates other fields of TCON or INTMSK is requested one cycle
// after each read of a read-modify-write in the timer-0 operations: a core that takes it
// at the next instruction runs the handler between the read and the write, and the
// handler's change must survive that write.
TEST_F(TimersDriver, HandlerChangesMadeDuringAReadModifyWriteSurvive)
{
    struct Case {
        const char* function;
        std::vector<std::uint32_t> args;
        const char* reg;
        std::uint32_t address, bits;
    };
    constexpr std::uint32_t INTMSK_ADDRESS = 0x01e0000c, BIT_PB = 1u << 21, TIMER4_START = 1u << 20;
    const std::uint32_t isr = test::CountingIrqHandler::ADDRESS;
    const Case cases[] = {
        { "timer0_open_tick", { isr, 50 }, "TCON", TCON_ADDRESS, TIMER4_START },
        { "timer0_open_ms", { isr, 20, TIMER_INTERVAL }, "TCON", TCON_ADDRESS, TIMER4_START },
        { "timer0_close", {}, "TCON", TCON_ADDRESS, TIMER4_START },
        { "timer0_open_tick", { isr, 50 }, "INTMSK", INTMSK_ADDRESS, BIT_PB },
        { "timer0_close", {}, "INTMSK", INTMSK_ADDRESS, BIT_PB },
    };
    timer0_handler();
    for (const Case& c : cases) {
        std::vector<board::Cycles> reads = test::read_times(h, c.reg, c.function, c.args);
        ASSERT_FALSE(reads.empty()) << c.function << " reads " << c.reg;
        for (board::Cycles read : reads) {
            h.call("timers_init");
            h.call("timer0_close");
            set_timer_register(TCNTB4, 15625);
            auto& intc = h.board().interrupt_controller();
            intc.write(0x0c, 4, intc.mask() & ~(BIT_TIMER1 | BIT_GLOBAL | BIT_PB));
            test::OrIntoRegisterHandler handler(h.board(), c.address, c.bits, BIT_TIMER1);
            h.board().write_u32(PISR_TIMER1, test::OrIntoRegisterHandler::ADDRESS);

            board::Cycles start = h.board().now();
            h.board().scheduler().at(start + read + 1, [&] { intc.request(board::Irq::TIMER1); });
            h.call(c.function, c.args);
            h.run_for_ms(0.01); // a request still pending when the call returns is taken now
            EXPECT_EQ(handler.entries(), 1u) << c.function;
            std::uint32_t value = std::string(c.reg) == "TCON" ? timer_register(TCON) : intmsk();
            EXPECT_TRUE(value & c.bits) << c.function << ": the handler's change to " << c.reg
                                        << " after the read at " << read << " cycles was undone";
        }
    }
}

} // namespace

// An IRQ handler placed in free SDRAM that runs a busy loop of `loops` passes before it
// acknowledges its source: an interrupt that lasts longer than a timer period.
class SlowHandler : public test::PlacedHandler {
public:
    static constexpr std::uint32_t ADDRESS = 0x0c098000;
    static constexpr std::uint32_t COUNTER = ADDRESS + COUNTER_OFFSET;

    // push {r0, r1}; ldr r0, =counter; ldr r1, [r0]; add r1, r1, #1; str r1, [r0];
    // ldr r0, =loops; 1: subs r0, r0, #1; bne 1b; ldr r0, =I_ISPC; ldr r1, =ack;
    // str r1, [r0]; pop {r0, r1}; subs pc, lr, #4
    SlowHandler(board::Board& board, std::uint32_t loops, std::uint32_t ack)
        : PlacedHandler(board, ADDRESS,
            { 0xe92d0003, 0xe59f0028, 0xe5901000, 0xe2811001, 0xe5801000, 0xe59f001c, 0xe2500001, 0x1afffffd,
                0xe59f0014, 0xe59f1014, 0xe5801000, 0xe8bd0003, 0xe25ef004, COUNTER, loops, I_ISPC, ack })
    {
    }
};

// Time, from the start of the call, of the first read of TCNTO3 after the TCON write
// that starts timer 3: the moment the driver first looks for the loaded count.
board::Cycles first_look_after_start(
    test::Harness& h, const std::string& function, const std::vector<std::uint32_t>& args)
{
    board::Cycles start = h.board().now();
    bool started = false;
    for (const board::MmioAccess& access : h.accesses_during([&] { h.call(function, args); })) {
        std::string name = access.name != nullptr ? access.name : "";
        if (access.write && name == "TCON" && (access.value >> 16 & 0x3) == 0x1) {
            started = true;
        } else if (started && !access.write && name == "TCNTO3") {
            return access.when - start;
        }
    }
    ADD_FAILURE() << function << " does not start timer 3 and read it";
    return 0;
}

// An interrupt requested between the start of timer 3 and the driver's first look at its
// count, whose handler lasts longer than the period: the wait must still end.
TEST_F(TimersDriver, Timer3WaitsSurviveAnInterruptLongerThanThePeriodRightAfterTheStart)
{
    struct Case {
        const char* function;
        std::vector<std::uint32_t> args;
    };
    const Case cases[] = {
        { "timer3_delay_ms", { 3 } },
        { "timer3_start_timeout", { 5 } },
    };
    constexpr std::uint32_t LOOPS = 64000; // two instructions a pass: at least 2 ms
    auto& intc = h.board().interrupt_controller();
    for (const Case& c : cases) {
        board::Cycles look = first_look_after_start(h, c.function, c.args);
        SlowHandler handler(h.board(), LOOPS, BIT_TIMER1);
        h.board().write_u32(PISR_TIMER1, SlowHandler::ADDRESS);
        intc.write(0x0c, 4, intc.mask() & ~(BIT_TIMER1 | BIT_GLOBAL));

        board::Cycles start = h.board().now();
        h.board().scheduler().at(start + look - 1, [&] { intc.request(board::Irq::TIMER1); });
        EXPECT_NO_THROW(h.board().call(c.function, c.args, h.ms(200))) << c.function << " hangs";
        h.run_for_ms(200); // the handler is taken (if still pending) and returns
        EXPECT_EQ(handler.entries(), 1u) << c.function;
        intc.write(0x0c, 4, intc.mask() | BIT_TIMER1);
    }
}
