// The source an IRQ or FIQ entry names (in the IRQ trace, the profile and fault reports)
// is the one the interrupt controller serves: for an FIQ the FIQ-mode source even while a
// higher IRQ-mode one is pending, for an IRQ the one its programmed priorities choose.
#include <gtest/gtest.h>

#include <optional>

#include "harness.h"

namespace {

using board::Irq;

constexpr std::uint32_t INTCON = 0x00, INTMOD = 0x08, INTMSK = 0x0c, I_PMST = 0x14;
constexpr std::uint32_t SCRATCH = 0x0c700000; // SDRAM the firmware does not use
constexpr std::uint32_t SVC_INTERRUPTS_ON = 0x13;
// Master order with the timers' unit C first, then B, A, D; every order fixed.
constexpr std::uint32_t TIMERS_FIRST = 0x1f93;

TEST(InterruptSource, EntriesNameTheSourceTheControllerServes)
{
    struct Case {
        const char* what;
        std::uint32_t intcon, intmod, pmst;
        std::uint32_t vector;
        int source;
    };
    const int TIMER0 = static_cast<int>(Irq::TIMER0);
    const Case cases[] = {
        { "FIQ with a higher IRQ-mode source pending", 0x0, 1u << TIMER0, 0x1f1b, 0x1c, TIMER0 },
        { "non-vectored IRQ, programmed priorities", 0x5, 0, TIMERS_FIRST, 0x18, TIMER0 },
        { "vectored IRQ, programmed priorities", 0x1, 0, TIMERS_FIRST, 0x60, TIMER0 },
    };
    for (const Case& c : cases) {
        test::Harness h;
        board::Board& b = h.board();
        std::optional<board::ExceptionEntry> taken;
        b.add_exception_listener([&](const board::ExceptionEntry& entry) {
            if (!taken)
                taken = entry;
        });
        b.write_u32(SCRATCH, 0xeafffffe); // b .
        b.set_reg(15, SCRATCH);
        b.cpu().set_cpsr(SVC_INTERRUPTS_ON);

        board::InterruptController& intc = b.interrupt_controller();
        intc.write(INTMOD, 4, c.intmod);
        intc.write(I_PMST, 4, c.pmst);
        intc.write(INTMSK, 4, 0);
        intc.request(Irq::EINT0); // the highest source bit, in IRQ mode
        intc.request(Irq::TIMER0);
        intc.write(INTCON, 4, c.intcon);
        b.run_until(b.now() + h.ms(1), [&] { return taken.has_value(); });

        ASSERT_TRUE(taken) << c.what;
        EXPECT_EQ(taken->vector, c.vector) << c.what;
        EXPECT_EQ(taken->source, c.source) << c.what << ": " << board::interrupt_source_name(taken->source);
    }
}

} // namespace
