// Opening and closing the keypad and push-button interrupts on the real image: an
// interrupt taken between the driver's read of INTMSK and its write keeps the mask change
// its handler made.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness.h"
#include "read_modify_write_support.h"

namespace {

constexpr std::uint32_t INTMSK = 0x01e0000c, PISR_TIMER1 = 0x0c7fff50;
constexpr std::uint32_t BIT_TIMER1 = 1u << 12, BIT_TIMER5 = 1u << 8, BIT_GLOBAL = 1u << 26;

// A handler that masks timer 5, requested one cycle after each read of INTMSK that the
// call makes: the core takes it at the next instruction.
TEST(InputInterruptMask, HandlerMaskChangeDuringOpenOrCloseSurvives)
{
    test::Harness h;
    h.call("sys_init");
    const std::uint32_t isr = test::OrIntoRegisterHandler::ADDRESS;
    const std::vector<std::pair<const char*, std::vector<std::uint32_t>>> calls = {
        { "keypad_open", { isr } },
        { "keypad_close", {} },
        { "pbs_open", { isr } },
        { "pbs_close", {} },
    };
    auto& intc = h.board().interrupt_controller();
    for (const auto& [function, args] : calls) {
        std::vector<board::Cycles> reads = test::read_times(h, "INTMSK", function, args);
        ASSERT_FALSE(reads.empty()) << function << " reads INTMSK";
        for (board::Cycles read : reads) {
            intc.write(0x0c, 4, intc.mask() & ~(BIT_TIMER1 | BIT_TIMER5 | BIT_GLOBAL));
            test::OrIntoRegisterHandler handler(h.board(), INTMSK, BIT_TIMER5, BIT_TIMER1);
            h.board().write_u32(PISR_TIMER1, isr);

            board::Cycles start = h.board().now();
            h.board().scheduler().at(start + read + 1, [&] { intc.request(board::Irq::TIMER1); });
            h.call(function, args);
            h.run_for_ms(0.01); // a request still pending when the call returns is taken now
            EXPECT_EQ(handler.entries(), 1u) << function;
            EXPECT_TRUE(intc.mask() & BIT_TIMER5)
                << function << ": the handler's INTMSK change after the read at " << read
                << " cycles was undone";
        }
    }
}

} // namespace
