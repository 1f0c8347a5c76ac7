// Start-up of the chip and the trap handlers, on the real image.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

constexpr std::uint32_t SCRATCH = 0x0c700000; // free SDRAM for code written by a test
constexpr std::uint32_t HANDLER_TABLE = 0x0c7fff00;

std::string banner()
{
    return std::string("\n\nAplicaci\xf3n\thecha por Tolvane\n");
}

class SystemTest : public ::testing::Test {
protected:
    test::Harness h;
};

TEST_F(SystemTest, BannerIsTheLastOutputOfSysInit)
{
    h.call("sys_init");
    h.run_for_ms(10);
    EXPECT_EQ(h.uart_output(), banner());
}

TEST_F(SystemTest, SysInitWritesTheDevicesInOrder)
{
    auto writes = h.register_writes_during([&] { h.call("sys_init"); });
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        { "WTCON", 0x0 },
        { "INTMSK", 0xffffffff },
        { "LOCKTIME", 0xfff },
        { "PLLCON", 0x38021 },
        { "CLKSLOW", 0x8 },
        { "CLKCON", 0x7ff8 },
        { "SBUSCON", 0x8000001b },
        { "SYSCFG", 0x0 },
        { "I_PMST", 0x1f1b },
        { "I_PSLV", 0x1b1b1b1b },
        { "INTMOD", 0x0 },
        { "EXTINTPND", 0xf },
        { "I_ISPC", 0xffff },
        { "INTCON", 0x1 },
        { "PDATA", 0xffffffff },
        { "PCONA", 0xfe },
        { "PDATB", 0xffffffff },
        { "PCONB", 0x14f },
        { "PDATC", 0xffffffff },
        { "PCONC", 0x5ff555ff },
        { "PUPC", 0x94fb },
        { "PDATD", 0xffffffff },
        { "PCOND", 0xaaaa },
        { "PUPD", 0xff },
        { "PDATE", 0xffffffff },
        { "PCONE", 0x255a9 },
        { "PUPE", 0x1fb },
        { "PDATF", 0xffffffff },
        { "PCONF", 0x251a },
        { "PUPF", 0x74 },
        { "PDATG", 0xffffffff },
        { "PCONG", 0xf5ff },
        { "PUPG", 0x30 },
        { "SPUCR", 0x7 },
        { "EXTINT", 0x22000220 },
        { "UFCON0", 0x1 },
        { "UMCON0", 0x0 },
        { "ULCON0", 0x3 },
        { "UBRDIV0", 0x22 },
        { "UCON0", 0x5 },
    };
    ASSERT_GE(writes.size(), expected.size());
    writes.resize(expected.size());
    EXPECT_EQ(writes, expected);
}

TEST_F(SystemTest, SysInitLeavesSvcModeMaskedSourcesAndTrapHandlers)
{
    h.call("sys_init");
    std::uint32_t cpsr = h.board().cpsr();
    EXPECT_EQ(cpsr & 0x1f, 0x13u) << "supervisor mode";
    EXPECT_EQ(cpsr & 0x80, 0u) << "IRQs accepted";
    EXPECT_EQ(cpsr & 0x40, 0x40u) << "FIQs refused";
    EXPECT_EQ(h.board().interrupt_controller().mask(), 0x07ffffffu)
        << "every source and the global bit masked";

    const char* slots[] = { "RESET", "UNDEF", "SWI", "PABORT", "DABORT", nullptr, "IRQ", "FIQ", "ADC", "RTC",
        "UTXD1", "UTXD0", "SIO", "IIC", "URXD1", "URXD0", "TIMER5", "TIMER4", "TIMER3", "TIMER2", "TIMER1",
        "TIMER0", "UERR01", "WDT", "BDMA1", "BDMA0", "ZDMA1", "ZDMA0", "TICK", "PB", "ETHERNET", "TS",
        "KEYPAD", "USB" };
    for (int i = 1; i < 34; ++i) {
        if (!slots[i])
            continue;
        std::string handler = std::string("isr_") + slots[i] + "_dummy";
        EXPECT_EQ(h.board().read_u32(HANDLER_TABLE + 4 * i), h.symbol(handler)) << handler;
    }
}

TEST_F(SystemTest, SleepStopsTheCoreUntilAnInterruptRequest)
{
    h.call("sys_init");
    h.run_for_ms(5);
    board::Board& b = h.board();
    board::Cycles start = b.now();
    std::uint64_t instructions = b.instructions();
    // A key going down 10 ms later raises the (masked) keypad request.
    b.scheduler().at(start + h.ms(10), [&] { b.keypad().press(0); });
    h.call("sleep");
    EXPECT_GE(b.now(), start + h.ms(10));
    EXPECT_LT(b.instructions() - instructions, 100u) << "the core ran no code while idle";
}

// A source routed to FIQ, with the FIQ line and the core's F bit open, enters the FIQ
// trap through its own vector.
TEST_F(SystemTest, FiqSourceReachesTheFiqTrap)
{
    h.call("sys_init");
    h.run_for_ms(5);
    h.clear_uart_output();
    board::Board& b = h.board();
    auto& intc = b.interrupt_controller();
    intc.write(0x08, 4, 1u << static_cast<int>(board::Irq::TIMER2)); // INTMOD: timer 2 is an FIQ
    intc.write(0x00, 4, 0x0); // INTCON: FIQ line on
    intc.write(0x0c, 4, 0x07ffffffu & ~((1u << 26) | (1u << static_cast<int>(board::Irq::TIMER2))));
    // mrs r0, cpsr; bic r0, r0, #0x40; msr cpsr_c, r0; b .
    const std::uint32_t code[] = { 0xe10f0000, 0xe3c00040, 0xe121f000, 0xeafffffe };
    for (std::size_t i = 0; i < 4; ++i)
        b.write_u32(SCRATCH + 4 * static_cast<std::uint32_t>(i), code[i]);
    b.set_reg(15, SCRATCH);
    h.run_for_ms(1);
    intc.request(board::Irq::TIMER2);
    h.run_for_ms(20);
    EXPECT_EQ(h.uart_output(), "\n\n*** ERROR FATAL: ejecutando isr_FIQ_dummy");
    ASSERT_FALSE(b.exceptions().empty());
    EXPECT_EQ(b.exceptions().back().second, 0x1cu);
    EXPECT_EQ(b.cpsr() & 0x1f, 0x11u) << "FIQ mode";
}

// Each way into a trap: the message names the handler that runs, the digit shows its
// pattern, and the board stays halted.
struct TrapCase {
    const char* what;
    std::vector<std::uint32_t> code; // run at SCRATCH after sys_init; empty: raise an interrupt
    board::Irq source;
    const char* handler;
    std::uint8_t segs;
};

void PrintTo(const TrapCase& c, std::ostream* os)
{
    *os << c.what;
}

class TrapTest : public ::testing::TestWithParam<TrapCase> { };

TEST_P(TrapTest, PrintsItsNameShowsItsPatternAndHalts)
{
    const TrapCase& c = GetParam();
    test::Harness h;
    h.call("sys_init");
    h.run_for_ms(5);
    h.clear_uart_output();
    board::Board& b = h.board();
    if (!c.code.empty()) {
        for (std::size_t i = 0; i < c.code.size(); ++i)
            b.write_u32(SCRATCH + 4 * i, c.code[i]);
        b.set_reg(15, SCRATCH);
    } else {
        // An interrupt source unmasked while its slot still holds the trap handler.
        b.write_u32(SCRATCH, 0xeafffffe); // b .
        b.set_reg(15, SCRATCH);
        b.interrupt_controller().write(
            0x0c, 4, 0x07ffffffu & ~((1u << 26) | (1u << static_cast<int>(c.source))));
        b.interrupt_controller().request(c.source);
    }
    h.run_for_ms(20);
    EXPECT_EQ(h.uart_output(), std::string("\n\n*** ERROR FATAL: ejecutando ") + c.handler);
    EXPECT_EQ(b.segs().latch(), c.segs);
    h.run_for_ms(100);
    EXPECT_EQ(h.uart_output(), std::string("\n\n*** ERROR FATAL: ejecutando ") + c.handler) << "halted";
}

INSTANTIATE_TEST_SUITE_P(Traps, TrapTest,
    ::testing::Values(TrapCase { "undefined", { 0xe7ffffff }, board::Irq::ADC, "isr_UNDEF_dummy", 0x70 },
        TrapCase { "swi", { 0xef000000 }, board::Irq::ADC, "isr_SWI_dummy", 0x54 },
        // mov r1, #0x20000000; ldr r0, [r1]: nothing is mapped there
        TrapCase { "data abort", { 0xe3a01202, 0xe5910000 }, board::Irq::ADC, "isr_DABORT_dummy", 0x70 },
        // mov pc, #0x20000000
        TrapCase { "prefetch abort", { 0xe3a0f202 }, board::Irq::ADC, "isr_PABORT_dummy", 0x70 },
        TrapCase { "timer 2", {}, board::Irq::TIMER2, "isr_TIMER2_dummy", 0x70 },
        TrapCase { "tick", {}, board::Irq::TICK, "isr_TICK_dummy", 0x75 }),
    [](const auto& info) {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ')
                ch = '_';
        return name;
    });

} // namespace
