// Idle skipping with breakpoints set (a debugger's run, or reverse execution's re-runs):
// a breakpoint inside a waiting loop is met at every pass, as without skipping, and one
// elsewhere leaves the loop's passes skipped.
#include <gtest/gtest.h>

#include "harness.h"

namespace {

// Counts the breakpoint halts and lets the board run on.
struct HitCounter final : board::DebugAgent {
    void halted(const board::Halt& halt) override { hits += halt.kind == board::Halt::BREAKPOINT; }
    bool halt_wanted() override { return false; }
    int hits = 0;
};

// Counts the instructions the core runs for real.
struct RunCounter final : board::FlowObserver {
    void instruction(std::uint32_t) override { ++count; }
    std::uint64_t count = 0;
};

// The head of sw_delay_ms's loop: the target of the function's backward branch.
std::uint32_t delay_loop_head(board::Board& board)
{
    const std::uint32_t start = board.symbol_or_throw("sw_delay_ms");
    for (std::uint32_t at = start; at < start + 0x80; at += 4) {
        const std::uint32_t word = board.read_u32(at);
        const bool branch = (word & 0x0f000000) == 0x0a000000;
        const auto offset = static_cast<std::int32_t>(word << 8) >> 6;
        if (branch && offset < 0)
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(at) + 8 + offset);
    }
    throw std::runtime_error("sw_delay_ms has no loop");
}

struct Outcome {
    int hits;
    std::uint64_t counted, run;
};

Outcome delay_with_breakpoint(bool idle_skip, bool in_the_loop)
{
    board::BoardConfig config = test::default_config();
    config.idle_skip = idle_skip;
    test::Harness h(config);
    board::Board& board = h.board();
    HitCounter agent;
    RunCounter counter;
    board.set_debug_agent(&agent);
    board.add_flow_observer(counter);
    const std::uint32_t at = in_the_loop ? delay_loop_head(board) : h.symbol("sw_delay_ms");
    board.cpu().debug_points().add_breakpoint(at);
    const std::uint64_t before = board.instructions();
    h.call("sw_delay_ms", { 5 });
    board.set_debug_agent(nullptr);
    return { agent.hits, board.instructions() - before, counter.count };
}

TEST(BreakpointSkip, ABreakpointInAWaitingLoopIsMetAtEveryPass)
{
    const Outcome every_pass = delay_with_breakpoint(false, true);
    const Outcome skipping = delay_with_breakpoint(true, true);
    EXPECT_GT(every_pass.hits, 2000); // 487 passes a millisecond
    EXPECT_EQ(skipping.hits, every_pass.hits);
    EXPECT_EQ(skipping.counted, every_pass.counted);
}

TEST(BreakpointSkip, ABreakpointOutsideTheLoopLeavesItsPassesSkipped)
{
    const Outcome every_pass = delay_with_breakpoint(false, false);
    const Outcome skipping = delay_with_breakpoint(true, false);
    EXPECT_EQ(every_pass.hits, 1);
    EXPECT_EQ(skipping.hits, 1);
    EXPECT_EQ(skipping.counted, every_pass.counted);
    EXPECT_LT(skipping.run * 10, skipping.counted) << "the passes were run, not skipped";
}

} // namespace
