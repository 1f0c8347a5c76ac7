// Board::run_to_instruction stops at the instruction count asked for, exactly, also when
// idle skipping stands in for the passes of a wait: the board lands on the same real
// instruction, with the same registers and clock, as a board that ran every pass.
#include <gtest/gtest.h>

#include <array>

#include "harness.h"

namespace {

struct Landing {
    std::array<std::uint32_t, 16> regs {};
    std::uint32_t cpsr = 0;
    board::Cycles time = 0;
    std::uint64_t instructions = 0;
    std::uint64_t executed = 0; // instructions the core ran for real
};

// Counts the instructions the core runs for real (skipped passes are not shown to it).
struct RunCounter final : board::FlowObserver {
    void instruction(std::uint32_t) override { ++count; }
    std::uint64_t count = 0;
};

board::BoardConfig config_with(bool idle_skip)
{
    board::BoardConfig config = test::default_config();
    config.idle_skip = idle_skip;
    return config;
}

Landing land(bool idle_skip, bool observed, std::uint64_t count)
{
    test::Harness h(config_with(idle_skip));
    board::Board& board = h.board();
    RunCounter counter;
    if (observed)
        board.add_flow_observer(counter);
    const std::uint64_t start = board.instructions();
    EXPECT_EQ(board.run_to_instruction(count), board::StopReason::COUNT_REACHED);
    Landing landing;
    for (int n = 0; n < 16; ++n)
        landing.regs[static_cast<std::size_t>(n)] = board.reg(n);
    landing.cpsr = board.cpsr();
    landing.time = board.now();
    landing.instructions = board.instructions();
    landing.executed = observed ? counter.count : board.instructions() - start;
    return landing;
}

// Where the firmware waits at its start screen, two virtual seconds in: a count there.
std::uint64_t instructions_at_two_seconds()
{
    test::Harness h(config_with(true));
    h.run_for_ms(2000);
    return h.board().instructions();
}

TEST(RunToInstruction, LandsOnTheSameInstructionThroughASkippedWaitAsThroughEveryPass)
{
    const std::uint64_t waiting = instructions_at_two_seconds();
    // Counts that fall at and around pass boundaries, and far into the wait.
    for (std::uint64_t back : { 1ull, 2ull, 3ull, 5ull, 7ull, 1000ull, 12345ull, 400001ull }) {
        const std::uint64_t count = waiting - back;
        SCOPED_TRACE("count " + std::to_string(count));
        const Landing every_pass = land(false, false, count);
        ASSERT_EQ(every_pass.instructions, count);
        for (bool observed : { false, true }) {
            SCOPED_TRACE(observed ? "one instruction at a time" : "fast path");
            const Landing skipped = land(true, observed, count);
            EXPECT_EQ(skipped.instructions, count);
            EXPECT_EQ(skipped.regs, every_pass.regs);
            EXPECT_EQ(skipped.cpsr, every_pass.cpsr);
            EXPECT_EQ(skipped.time, every_pass.time);
        }
        // The wait was skipped, not run: far fewer instructions ran than were counted.
        EXPECT_LT(land(true, true, count).executed * 2, count);
    }
}

TEST(RunToInstruction, LandsInsideThePixelLoopsOfTheFirstScreen)
{
    // Counts while lcd_clear and the start screen's drawing run: loops the fast path may
    // run compiled, many passes at a time.
    for (std::uint64_t count : { 5000ull, 20001ull, 60007ull, 250003ull }) {
        SCOPED_TRACE("count " + std::to_string(count));
        const Landing every_pass = land(false, false, count);
        const Landing fast = land(true, false, count);
        EXPECT_EQ(fast.instructions, count);
        EXPECT_EQ(fast.regs, every_pass.regs);
        EXPECT_EQ(fast.time, every_pass.time);
    }
}

TEST(RunToInstruction, ACountAlreadyReachedReturnsAtOnce)
{
    test::Harness h;
    board::Board& board = h.board();
    const std::uint64_t here = board.instructions();
    const board::Cycles now = board.now();
    EXPECT_EQ(board.run_to_instruction(here), board::StopReason::COUNT_REACHED);
    EXPECT_EQ(board.instructions(), here);
    EXPECT_EQ(board.now(), now);
    // A run after it is not held at the count any more.
    board.run_until(now + h.ms(1));
    EXPECT_GT(board.instructions(), here);
}

} // namespace
