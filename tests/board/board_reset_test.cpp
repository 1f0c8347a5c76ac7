// The board's reset: the core back at the reset vector, every device at its reset values
// with its pending work dropped, memory kept.
#include <gtest/gtest.h>

#include "board/devices/pwm_timers.h"
#include "board/devices/uart.h"
#include "cores.h"
#include "fake_services.h"
#include "harness.h"

namespace {

constexpr std::uint32_t SCRATCH = 0x0c700000; // SDRAM the firmware does not use
const std::string BANNER = "Aplicaci\xf3n\thecha por Tolvane";

int count_of(const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// On each core.
class BoardResetOnCore : public ::testing::TestWithParam<board::CpuKind> {
protected:
    board::BoardConfig config()
    {
        board::BoardConfig config = test::default_config();
        config.cpu = GetParam();
        return config;
    }
};

TEST_P(BoardResetOnCore, TheMonitorStartsAgainAndTheFirmwarePrintsItsBannerASecondTime)
{
    test::Harness h(config());
    board::Board& b = h.board();
    h.run_for_ms(2000);
    ASSERT_EQ(count_of(h.uart_output(), BANNER), 1);
    ASSERT_TRUE(b.lcd().video_on());
    b.write_u32(SCRATCH, 0x5ca1ab1e);

    b.reset();
    EXPECT_EQ(b.pc(), 0u);
    EXPECT_EQ(b.cpsr() & 0xff, 0xd3u); // SVC mode, IRQ and FIQ off
    EXPECT_EQ(b.interrupt_controller().mask(), 0x07ffffffu);
    EXPECT_EQ(b.interrupt_controller().pending(), 0u);
    EXPECT_FALSE(b.lcd().video_on());
    EXPECT_TRUE(b.uart0().transmitter_idle());
    for (int n = 0; n < board::PwmTimers::TIMERS; ++n) {
        EXPECT_FALSE(b.timers().running(n)) << "timer " << n;
    }
    EXPECT_EQ(b.read_u32(SCRATCH), 0x5ca1ab1eu);

    h.run_for_ms(2000);
    EXPECT_EQ(count_of(h.uart_output(), BANNER), 2);
    EXPECT_TRUE(b.lcd().video_on());
    EXPECT_TRUE(b.reports().empty()) << b.reports().front();
}

// Code that never turns the watchdog off is reset when its count runs out, about a second
// after power-on; the firmware then starts again and turns it off.
TEST_P(BoardResetOnCore, TheWatchdogResetsCodeThatLeavesItOn)
{
    test::Harness h(config());
    board::Board& b = h.board();
    b.write_u32(SCRATCH, 0xeafffffe); // b .
    b.set_reg(15, SCRATCH);
    b.run_until(b.cycles_from_seconds(1.5));
    ASSERT_FALSE(b.exceptions().empty());
    EXPECT_EQ(b.exceptions().front().second, 0u) << "the reset vector";
    EXPECT_NEAR(b.seconds_from_cycles(b.exceptions().front().first), 0x8000 * 129 * 16 / 64e6, 1e-3);
    EXPECT_EQ(count_of(h.uart_output(), BANNER), 1);
    EXPECT_FALSE(b.watchdog().enabled());
}

INSTANTIATE_TEST_SUITE_P(Cores, BoardResetOnCore, ::testing::ValuesIn(test::all_cores()),
    [](const auto& info) { return test::core_name(info.param); });

// Work scheduled before a reset never completes after it.
TEST(BoardReset, DevicesDropTheirScheduledWork)
{
    test::FakeServices services;
    board::PwmTimers timers(services);
    board::Uart uart(services);
    std::string sent;
    uart.add_sink([&](std::uint8_t byte, board::Cycles) { sent += static_cast<char>(byte); });

    services.intc().write(0x0c, 4, 0); // INTMSK: nothing masked
    timers.write(0x0c, 4, 100); // TCNTB0
    timers.write(0x08, 4, 0x2); // TCON: manual update
    timers.write(0x08, 4, 0x1); // TCON: start timer 0
    uart.write(0x28, 4, 0); // UBRDIV0: fastest rate
    uart.write(0x00, 4, 0x3); // ULCON0: 8N1
    uart.write(0x20, 1, 'x'); // UTXH0
    ASSERT_TRUE(timers.running(0));

    services.intc().write(0x00, 4, 0x1); // INTCON: IRQ line on
    services.intc().request(board::Irq::TIMER2);
    ASSERT_TRUE(services.irq_line);

    services.intc().reset();
    timers.reset();
    uart.reset();
    EXPECT_FALSE(services.irq_line) << "the core's IRQ input drops with the requests";
    services.advance(services.scheduler().now() + 64000000);
    EXPECT_EQ(services.intc().pending(), 0u);
    EXPECT_EQ(sent, "");
    EXPECT_FALSE(timers.running(0));
    EXPECT_EQ(services.scheduler().next_time(), board::NEVER);
}

} // namespace
