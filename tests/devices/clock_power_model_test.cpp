// The clock and power block: CLKCON's IDLE bit stops the core until an interrupt request,
// and a change of its clock bits reaches the devices, which stop and go on with them.
#include <gtest/gtest.h>

#include "board/devices/clock_power.h"
#include "board/devices/pwm_timers.h"
#include "board/devices/uart.h"
#include "cores.h"
#include "fake_services.h"
#include "harness.h"

namespace {

using board::Cycles;
using board::Irq;

constexpr std::uint32_t CLKCON = 0x4;
constexpr std::uint32_t ALL_CLOCKS = 0x7ff8, IDLE = 1u << 2, STOP = 1u << 0;
constexpr std::uint32_t CLKCON_ADDRESS = board::ClockPower::BASE + CLKCON;
constexpr std::uint32_t SCRATCH = 0x0c700000; // SDRAM the firmware does not use

// What the block asks of the board, counted.
struct CountingServices : test::FakeServices {
    void enter_idle_mode() override { ++idle_mode_entries; }
    void clocks_changed() override { ++clock_changes; }
    int idle_mode_entries = 0, clock_changes = 0;
};

TEST(ClockPowerModel, IdleBitEntersIdleAndClockBitsTellTheBoard)
{
    struct Step {
        std::uint32_t value;
        int idle_mode_entries, clock_changes; // counted so far
        std::uint32_t reads;
    };
    const Step steps[] = {
        { ALL_CLOCKS | IDLE, 1, 0, ALL_CLOCKS }, // IDLE clears itself, clocks unchanged
        { ALL_CLOCKS & ~board::Uart::CLOCK_GATE, 1, 1, ALL_CLOCKS & ~board::Uart::CLOCK_GATE },
        { ALL_CLOCKS & ~board::Uart::CLOCK_GATE, 1, 1, ALL_CLOCKS & ~board::Uart::CLOCK_GATE },
        { ALL_CLOCKS | IDLE, 2, 2, ALL_CLOCKS },
    };
    CountingServices services;
    board::ClockPower clock_power(services);
    EXPECT_EQ(clock_power.read(CLKCON, 4), ALL_CLOCKS) << "reset value";
    for (const Step& step : steps) {
        clock_power.write(CLKCON, 4, step.value);
        EXPECT_EQ(services.idle_mode_entries, step.idle_mode_entries)
            << "CLKCON 0x" << std::hex << step.value;
        EXPECT_EQ(services.clock_changes, step.clock_changes) << "CLKCON 0x" << std::hex << step.value;
        EXPECT_EQ(clock_power.read(CLKCON, 4), step.reads);
    }
    EXPECT_TRUE(services.reports.empty());
    clock_power.write(CLKCON, 4, ALL_CLOCKS | STOP);
    EXPECT_TRUE(services.reported("STOP and SL_IDLE modes are not modelled"));
}

// On each core.
class ClockPowerOnBoard : public ::testing::TestWithParam<board::CpuKind> {
protected:
    static board::BoardConfig config()
    {
        board::BoardConfig config = test::default_config();
        config.cpu = GetParam();
        return config;
    }

    void set_clkcon(std::uint32_t value) { b.bus().write(CLKCON_ADDRESS, 4, value); }
    void run_for(Cycles cycles) { b.run_until(b.now() + cycles); }

    test::Harness h { config() };
    board::Board& b = h.board();
};

// The timers hold their count and UART0 holds its byte while their clocks are off.
TEST_P(ClockPowerOnBoard, DevicesStopWithTheirClocksAndGoOnWithThem)
{
    constexpr std::uint32_t TCNTB0 = 0x0c, TCON = 0x08, ULCON0 = 0x00, UCON0 = 0x04, UTXH0 = 0x20,
                            UBRDIV0 = 0x28;
    constexpr std::uint32_t PCONE = 0x28, PE1_TXD0 = 2u << 2;
    std::string sent;
    b.uart0().add_sink([&](std::uint8_t byte, Cycles) { sent += static_cast<char>(byte); });
    b.write_u32(SCRATCH, 0xeafffffe); // b .
    b.set_reg(15, SCRATCH);
    b.cpu().set_cpsr(0xd3); // no interrupts taken
    b.ports().write(PCONE, 4, PE1_TXD0);
    b.uart0().write(ULCON0, 4, 0x3); // 8N1
    b.uart0().write(UBRDIV0, 4, 0);
    b.uart0().write(UCON0, 4, 0x5);
    b.timers().write(TCNTB0, 4, 0xffff);
    b.timers().write(TCON, 4, 0x2); // manual update
    b.timers().write(TCON, 4, 0x1); // start timer 0
    run_for(h.ms(1));
    ASSERT_TRUE(b.timers().running(0));

    set_clkcon(ALL_CLOCKS & ~(board::PwmTimers::CLOCK_GATE | board::Uart::CLOCK_GATE));
    const std::uint16_t held = b.timers().count(0);
    b.uart0().write(UTXH0, 1, 'x');
    run_for(h.ms(5));
    EXPECT_EQ(b.timers().count(0), held);
    EXPECT_EQ(sent, "");

    set_clkcon(ALL_CLOCKS);
    run_for(h.ms(5));
    EXPECT_NE(b.timers().count(0), held);
    EXPECT_EQ(sent, "x");
}

// mov r0, #0x01d80000; add r0, r0, #4; mov r1, #0x8000; sub r1, r1, #4 (ALL_CLOCKS | IDLE);
// str r1, [r0]; loop: add r2, r2, #1; b loop.
TEST_P(ClockPowerOnBoard, IdleStopsTheCoreUntilAnInterruptRequest)
{
    const std::uint32_t code[]
        = { 0xe3a00776, 0xe2800004, 0xe3a01902, 0xe2411004, 0xe5801000, 0xe2822001, 0xeafffffd };
    for (std::uint32_t i = 0; i < std::size(code); ++i)
        b.write_u32(SCRATCH + 4 * i, code[i]);
    b.set_reg(2, 0);
    b.set_reg(15, SCRATCH);
    b.cpu().set_cpsr(0xd3); // the request wakes the core, which does not take it
    b.scheduler().after(h.ms(2), [&] { b.interrupt_controller().request(Irq::TIMER0); });

    run_for(h.ms(1));
    EXPECT_EQ(b.reg(2), 0u) << "idle since the store";
    EXPECT_EQ(b.pc(), SCRATCH + 5 * 4);
    const std::uint64_t executed = b.instructions();
    run_for(h.ms(0.9));
    EXPECT_EQ(b.instructions(), executed);
    run_for(h.ms(1));
    EXPECT_GT(b.reg(2), 0u) << "woken by the request";
    EXPECT_EQ(b.clock_power().read(CLKCON, 4), ALL_CLOCKS);
    EXPECT_TRUE(b.reports().empty()) << b.reports().front();
}

INSTANTIATE_TEST_SUITE_P(Cores, ClockPowerOnBoard, ::testing::ValuesIn(test::all_cores()),
    [](const auto& info) { return test::core_name(info.param); });

} // namespace
