// Two interrupt sources that become pending together while the firmware runs with IRQs
// enabled: the higher-priority handler runs first, and the other one is taken as soon as
// the first one's return re-enables IRQs, before the interrupted code runs again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cores.h"
#include "harness.h"
#include "placed_handler.h"

namespace {

constexpr std::uint32_t INTMSK_OFFSET = 0x0c;
constexpr std::uint32_t BIT_GLOBAL = 1u << 26, BIT_TIMER0 = 1u << 13, BIT_TIMER1 = 1u << 12;
constexpr std::uint32_t PISR_TIMER0 = 0x0c7fff54, PISR_TIMER1 = 0x0c7fff50;
constexpr std::uint32_t VECTOR_TIMER0 = 0x60, VECTOR_TIMER1 = 0x64;
constexpr std::uint32_t I_ISPC = 0x01e00024;

// An IRQ handler that acknowledges its source, keeps the address it will return to and
// returns: push {r0, r1}; ldr r0, =I_ISPC; ldr r1, =bit; str r1, [r0]; b next;
// next: ldr r0, =slot; str lr, [r0]; pop {r0, r1}; subs pc, lr, #4. The slot is its entry
// counter's word. The branch ends a basic block between the acknowledgement and the
// return, so that a core timed by blocks must also see the return re-enable IRQs.
class AcknowledgingHandler : public test::PlacedHandler {
public:
    AcknowledgingHandler(board::Board& board, std::uint32_t address, std::uint32_t bit)
        : PlacedHandler(board, address,
            { 0xe92d0003, 0xe59f0018, 0xe59f1018, 0xe5801000, 0xeaffffff, 0xe59f0010, 0xe580e000, 0xe8bd0003,
                0xe25ef004, I_ISPC, bit, address + COUNTER_OFFSET })
    {
    }
    // LR_irq at the last entry: the interrupted instruction's address + 4.
    std::uint32_t link() { return entries(); }
};

class InterruptLatency : public ::testing::TestWithParam<test::CoreTiming> { };

TEST_P(InterruptLatency, SecondPendingSourceIsTakenWhenTheFirstHandlerReturns)
{
    board::BoardConfig config = test::default_config();
    config.cpu = GetParam().core;
    config.exact_timing = GetParam().exact;
    test::Harness h(config);
    board::Board& board = h.board();
    h.call("sys_init"); // IRQs on in CPSR, every source masked

    AcknowledgingHandler timer0(board, 0x0c080000, BIT_TIMER0), timer1(board, 0x0c080400, BIT_TIMER1);
    board.write_u32(PISR_TIMER0, 0x0c080000);
    board.write_u32(PISR_TIMER1, 0x0c080400);
    auto& intc = board.interrupt_controller();
    intc.write(INTMSK_OFFSET, 4, intc.mask() & ~(BIT_GLOBAL | BIT_TIMER0 | BIT_TIMER1));

    board.scheduler().after(h.ms(1), [&] {
        intc.request(board::Irq::TIMER0);
        intc.request(board::Irq::TIMER1);
    });
    const std::size_t before = board.exceptions().size();
    board.trace().set_recording(true);
    h.call("sw_delay_ms", { 3 });
    board.trace().set_recording(false);

    std::vector<std::pair<board::Cycles, std::uint32_t>> taken(
        board.exceptions().begin() + static_cast<std::ptrdiff_t>(before), board.exceptions().end());
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_EQ(taken[0].second, VECTOR_TIMER0) << "the higher-priority source first";
    EXPECT_EQ(taken[1].second, VECTOR_TIMER1);
    EXPECT_EQ(timer1.link(), timer0.link()) << "the interrupted code ran in between";

    // The first handler's acknowledgement is its fourth instruction, five before its end
    // (timed by blocks, an access is stamped with the start of its block, three earlier).
    board::Cycles acknowledged = board::NEVER;
    for (const board::MmioAccess& access : board.trace().recorded()) {
        if (access.write && access.address == I_ISPC && access.value == BIT_TIMER0)
            acknowledged = std::min(acknowledged, access.when);
    }
    ASSERT_NE(acknowledged, board::NEVER);
    EXPECT_LE(taken[1].first - acknowledged, 10 * board::CYCLES_PER_INSTRUCTION)
        << "the second handler started " << taken[1].first - acknowledged
        << " cycles after the first one's acknowledgement";
}

INSTANTIATE_TEST_SUITE_P(Cores, InterruptLatency, ::testing::ValuesIn(test::all_core_timings()),
    [](const auto& info) { return test::core_timing_name(info.param); });

} // namespace
