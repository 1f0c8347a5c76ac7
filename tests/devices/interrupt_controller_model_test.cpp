// The interrupt controller model: the order in which pending IRQs are served, fixed and
// rotating, as I_PSLV and I_PMST set it, and its IRQ and FIQ outputs to the core.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "board/devices/interrupt_controller.h"
#include "fake_services.h"

namespace {

using board::Irq;

constexpr std::uint32_t INTCON = 0x00, INTMSK = 0x0c, I_PSLV = 0x10, I_PMST = 0x14, I_CSLV = 0x18,
                        I_CMST = 0x1c, I_ISPR = 0x20, I_ISPC = 0x24, F_ISPC = 0x3c;
constexpr std::uint32_t ALL_SOURCES = 0x03ffffff;

class InterruptPriorities : public ::testing::Test {
protected:
    void SetUp() override
    {
        intc.write(INTCON, 4, 0x1); // vectored IRQs on
        intc.write(INTMSK, 4, 0);
    }
    void request(std::uint32_t sources)
    {
        for (int bit = 0; bit < 26; ++bit) {
            if ((sources >> bit) & 1)
                intc.request(static_cast<Irq>(bit));
        }
    }
    // Takes one IRQ and clears it; the source bit served.
    int serve()
    {
        intc.acknowledge_irq();
        std::uint32_t in_service = intc.read(I_ISPR, 4);
        intc.write(I_ISPC, 4, in_service);
        return __builtin_ctz(in_service);
    }
    // The order in which everything pending is served.
    std::vector<int> serve_all()
    {
        std::vector<int> order;
        while (intc.irq_asserted()) {
            order.push_back(serve());
        }
        return order;
    }

    test::FakeServices services;
    board::InterruptController& intc = services.intc();
};

TEST_F(InterruptPriorities, ResetOrderServesTheHigherSourceBitFirst)
{
    request(ALL_SOURCES);
    std::vector<int> expected;
    for (int bit = 25; bit >= 0; --bit) {
        expected.push_back(bit);
    }
    EXPECT_EQ(serve_all(), expected);
    EXPECT_EQ(intc.read(I_CSLV, 4), 0x1b1b1b1bu);
    EXPECT_EQ(intc.read(I_CMST, 4), 0x1bu);
}

TEST_F(InterruptPriorities, ProgrammedOrdersOfSlaveAndMasterUnits)
{
    // Unit A reversed among its four programmable sources; the master serves D, C, B, A.
    intc.write(I_PSLV, 4, 0xe41b1b1b);
    intc.write(I_PMST, 4, 0x1fe4);
    request(ALL_SOURCES);
    const std::vector<int> expected = {
        7, 6, 5, 4, 3, 2, // D: URXD0, URXD1, IIC, SIO, then UTXD0, UTXD1
        13, 12, 11, 10, 9, 8, // C: the timers
        19, 18, 17, 16, 15, 14, // B: ZDMA0, ZDMA1, BDMA0, BDMA1, then WDT, UERR01
        22, 23, 24, 25, 21, 20, // A: EINT3, EINT2, EINT1, EINT0, then EINT4567, TICK
        1, 0, // RTC, ADC
    };
    EXPECT_EQ(serve_all(), expected);
    EXPECT_TRUE(services.reports.empty());
}

TEST_F(InterruptPriorities, RotatingUnitsPutTheServedOneLast)
{
    constexpr std::uint32_t EINT0 = 1u << 25, EINT1 = 1u << 24, TIMER0 = 1u << 13;
    struct Case {
        const char* what;
        std::uint32_t pmst;
        std::uint32_t sources;
        std::vector<int> order; // served while every source is requested again at once
    };
    const Case cases[] = {
        { "fixed", 0x1f1b, EINT0 | EINT1, { 25, 25, 25 } },
        { "unit A rotating", 0x171b, EINT0 | EINT1, { 25, 24, 25 } },
        { "master rotating", 0x0f1b, EINT0 | TIMER0, { 25, 13, 25 } },
    };
    for (const Case& c : cases) {
        intc.write(I_PSLV, 4, 0x1b1b1b1b);
        intc.write(I_PMST, 4, c.pmst);
        std::vector<int> order;
        for (std::size_t i = 0; i < c.order.size(); ++i) {
            request(c.sources);
            order.push_back(serve());
        }
        EXPECT_EQ(order, c.order) << c.what;
        serve_all();
    }
}

TEST_F(InterruptPriorities, ShownOrderFollowsRotationAndSharedRanksAreReported)
{
    intc.write(I_PMST, 4, 0x071b); // master and unit A rotating
    request(1u << 25);
    serve();
    EXPECT_EQ(intc.read(I_CSLV, 4), 0xc61b1b1bu) << "EINT0 last in unit A: 11 00 01 10";
    EXPECT_EQ(intc.read(I_CMST, 4), 0xc6u) << "unit A last";
    intc.write(I_PSLV, 4, 0x1b1b1b00);
    EXPECT_TRUE(services.reported("I_PSLV: two sources of a unit share one priority"));
}

// I_ISPC clears only sources in IRQ mode, F_ISPC only those in FIQ mode (INTMOD).
TEST(InterruptClearing, EachClearRegisterClearsOnlyItsModesSources)
{
    constexpr std::uint32_t INTMOD = 0x08, TIMER0 = 1u << 13, TIMER1 = 1u << 12;
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        { I_ISPC, TIMER0 }, // TIMER1, in IRQ mode, cleared; TIMER0 still pending
        { F_ISPC, TIMER1 },
    };
    for (const auto& [clear_register, still_pending] : cases) {
        test::FakeServices services;
        board::InterruptController& intc = services.intc();
        intc.write(INTMOD, 4, TIMER0);
        intc.request(Irq::TIMER0);
        intc.request(Irq::TIMER1);
        intc.write(clear_register, 4, TIMER0 | TIMER1);
        EXPECT_EQ(intc.pending(), still_pending) << "register at 0x" << std::hex << clear_register;
    }
}

// Every change of what the controller asserts reaches the core: requests, masks, the
// mode and line enables, acknowledgements and a reset.
TEST(InterruptOutputs, FollowEveryChangeOfWhatIsAsserted)
{
    test::FakeServices services;
    board::InterruptController& intc = services.intc();
    constexpr std::uint32_t INTMOD = 0x08, TIMER0 = 1u << 13, GLOBAL = 1u << 26;
    struct Step {
        const char* what;
        std::function<void()> act;
        bool irq, fiq;
    };
    const Step steps[] = {
        { "request while masked", [&] { intc.request(Irq::TIMER0); }, false, false },
        { "unmasked", [&] { intc.write(INTMSK, 4, ~(TIMER0 | GLOBAL) & 0x07ffffff); }, false, false },
        { "IRQ line enabled", [&] { intc.write(INTCON, 4, 0x1); }, true, false },
        { "global mask", [&] { intc.write(INTMSK, 4, 0x07ffffff); }, false, false },
        { "unmasked again", [&] { intc.write(INTMSK, 4, ~(TIMER0 | GLOBAL) & 0x07ffffff); }, true, false },
        { "FIQ mode, FIQ line off", [&] { intc.write(INTMOD, 4, TIMER0); }, false, false },
        { "FIQ line on", [&] { intc.write(INTCON, 4, 0x0); }, false, true },
        { "I_ISPC leaves an FIQ-mode source", [&] { intc.write(I_ISPC, 4, TIMER0); }, false, true },
        { "acknowledged", [&] { intc.write(F_ISPC, 4, TIMER0); }, false, false },
        { "requested again", [&] { intc.request(Irq::TIMER0); }, false, true },
        { "reset", [&] { intc.reset(); }, false, false },
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(services.irq_line, step.irq) << step.what;
        EXPECT_EQ(services.fiq_line, step.fiq) << step.what;
    }
}

} // namespace
