// Idle skipping jumps the clock over polling loops; it must not change what the firmware
// does. The same run (timer-3 delays and the stopwatch, a timer-0 interval interrupt, the
// clock's tick redrawing the time, a wait for a serial byte, serial output) with the skip
// on and off gives the same serial bytes, the same interrupts at the same times and the
// same final clock.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "cores.h"
#include "harness.h"
#include "input_test_support.h"

namespace {

constexpr std::uint32_t I_ISPC = 0x01e00024, BIT_TIMER0 = 1u << 13;
constexpr std::uint32_t TEXT = 0x0c090800; // a string in free SDRAM
constexpr std::uint32_t SCRATCH = 0x0c090a00;
constexpr std::uint32_t TIMER_INTERVAL = 1;

struct Outcome {
    std::string serial;
    std::vector<std::pair<board::Cycles, std::uint32_t>> exceptions;
    board::Cycles end = 0;
    std::uint64_t instructions = 0;
    std::uint32_t timer0_interrupts = 0;
    std::uint32_t stopwatch = 0, received = 0;
};

Outcome run_firmware(bool idle_skip, const test::CoreTiming& core)
{
    board::BoardConfig config = test::default_config();
    config.idle_skip = idle_skip;
    config.cpu = core.core;
    config.exact_timing = core.exact;
    test::Harness h(config);
    board::Board& board = h.board();
    h.call("sys_init");
    h.call("timers_init");
    h.call("rtc_init");
    h.call("lcd_init");
    test::CountingIrqHandler timer0(board, { I_ISPC, BIT_TIMER0 }, { SCRATCH, 0 });
    h.call("timer0_open_ms", { test::CountingIrqHandler::ADDRESS, 7, TIMER_INTERVAL });
    h.call("rtc_open", { h.symbol("isr_tick"), 0x7f });

    h.write_string(TEXT, "esperando\n");
    h.call("uart0_puts", { TEXT });
    h.call("timer3_delay_s", { 2 });
    h.call("timer3_start");
    h.call("timer3_delay_ms", { 35 });
    h.call("sw_delay_ms", { 3 });
    std::uint32_t stopwatch = h.call("timer3_stop");
    board.scheduler().after(
        h.ms(120), [&] { board.input("uart", [&] { board.uart0().send_to_board("k"); }); });
    std::uint32_t received = h.call("uart0_getchar");
    h.call("uart0_puts", { TEXT });
    h.run_for_ms(1500);

    return { h.uart_output(), board.exceptions(), board.now(), board.instructions(), timer0.entries(),
        stopwatch, received };
}

// Each core, and on Unicorn both ways of timing it: by instruction and by basic block.
class IdleSkip : public ::testing::TestWithParam<test::CoreTiming> { };

TEST_P(IdleSkip, GivesTheSameRunAsExecutingEveryPass)
{
    Outcome skipped = run_firmware(true, GetParam());
    Outcome executed = run_firmware(false, GetParam());

    EXPECT_EQ(skipped.serial, executed.serial);
    EXPECT_EQ(skipped.exceptions, executed.exceptions);
    EXPECT_EQ(skipped.end, executed.end);
    EXPECT_EQ(skipped.instructions, executed.instructions) << "skipped passes count as executed ones";
    EXPECT_EQ(skipped.timer0_interrupts, executed.timer0_interrupts);
    EXPECT_EQ(skipped.stopwatch, executed.stopwatch);
    EXPECT_EQ(skipped.received, static_cast<std::uint32_t>('k'));

    // The run did what it is meant to exercise.
    EXPECT_GE(executed.timer0_interrupts, 500u) << "every 7 ms for about 3.7 s";
    EXPECT_NE(executed.serial.find("esperando\nesperando\n"), std::string::npos);
    EXPECT_GE(executed.exceptions.size(), executed.timer0_interrupts + 3) << "timer 0 and the clock's ticks";
}

// The application idling on its screens (start, welcome, menu, a fruit page weighing an
// empty scale) polls its flags through calls in its main loop, and waits in the software
// delay; the keys come at fixed virtual times.
struct AppOutcome {
    std::string serial;
    std::vector<std::pair<board::Cycles, std::uint32_t>> exceptions;
    std::vector<std::tuple<board::Cycles, std::uint32_t, std::uint32_t, std::uint32_t>> device_writes;
    board::Cycles end = 0;
    std::uint64_t instructions = 0, frames = 0;
    board::LcdController::Frame panel;
};

AppOutcome run_application(bool idle_skip)
{
    board::BoardConfig config = test::default_config();
    config.idle_skip = idle_skip;
    test::Harness h(config);
    board::Board& board = h.board();
    board.trace().set_recording(true);
    auto key = [&](int scancode) {
        board.input("key", [&] { board.keypad().press(scancode); });
        h.run_for_ms(50);
        board.input("key", [&] { board.keypad().release(scancode); });
    };
    h.run_for_ms(3000); // the start screen
    key(1);
    h.run_for_ms(2000); // welcome
    key(0);
    h.run_for_ms(4500);
    key(0);
    h.run_for_ms(2000); // the menu
    key(1);
    h.run_for_ms(3000); // a fruit page, nothing on the scale

    AppOutcome outcome { h.uart_output(), board.exceptions(), {}, board.now(), board.instructions(),
        board.lcd().frames(), board.lcd().panel() };
    for (const board::MmioAccess& access : board.trace().recorded()) {
        if (access.write)
            outcome.device_writes.emplace_back(access.when, access.pc, access.address, access.value);
    }
    return outcome;
}

TEST(IdleSkipOfTheApplication, GivesTheSameRunAsExecutingEveryPass)
{
    AppOutcome skipped = run_application(true);
    AppOutcome executed = run_application(false);

    EXPECT_EQ(skipped.serial, executed.serial);
    EXPECT_EQ(skipped.exceptions, executed.exceptions);
    EXPECT_EQ(skipped.device_writes, executed.device_writes);
    EXPECT_EQ(skipped.end, executed.end);
    EXPECT_EQ(skipped.instructions, executed.instructions) << "skipped passes count as executed ones";
    EXPECT_EQ(skipped.frames, executed.frames);
    EXPECT_TRUE(skipped.panel == executed.panel);

    // The run went through the screens it is meant to.
    EXPECT_GE(executed.frames, 4u);
    EXPECT_GE(executed.device_writes.size(), 100u);
}

INSTANTIATE_TEST_SUITE_P(Cores, IdleSkip, ::testing::ValuesIn(test::all_core_timings()),
    [](const auto& info) { return test::core_timing_name(info.param); });

} // namespace
