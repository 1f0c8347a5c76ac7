// The timing of a loop whose instructions differ in cost: passes that repeat the pass that
// ran, each instruction at the time it took there, held to the instructions laid out one
// by one.
#include <gtest/gtest.h>

#include <vector>

#include "board/idle_skip/instruction_timing.h"

namespace {

using board::Cycles;

TEST(PassTiming, RepeatedPassesPlaceEachInstructionWhereItsCostsPutIt)
{
    const std::vector<std::vector<Cycles>> passes = { { 132 }, { 10, 14, 35, 10, 10, 34 }, { 1, 1, 1, 40 } };
    for (const auto& costs : passes) {
        board::PassTiming timing;
        timing.start();
        for (Cycles c : costs)
            timing.add(c);
        EXPECT_TRUE(timing.times_passes_of(costs.size()));
        EXPECT_FALSE(timing.times_passes_of(costs.size() + 1));
        // Start times of the first instructions, laid out one by one over several passes.
        std::vector<Cycles> starts = { 0 };
        for (std::size_t i = 0; i < 5 * costs.size(); ++i)
            starts.push_back(starts.back() + costs[i % costs.size()]);
        for (std::size_t i = 0; i < starts.size(); ++i)
            EXPECT_EQ(timing.time_until(i), starts[i]) << i;
        for (Cycles t = 0; t < starts.back(); ++t) {
            std::uint64_t first = 0, within = 0;
            while (starts[first] < t)
                ++first;
            while (within + 1 < starts.size() && starts[within + 1] <= t)
                ++within;
            EXPECT_EQ(timing.first_starting_after(t), first) << t;
            EXPECT_EQ(timing.instructions_within(t), within) << t;
        }
    }
}

TEST(PassTiming, WithoutAPassNothingIsTimed)
{
    board::PassTiming timing;
    EXPECT_FALSE(timing.times_passes_of(1));
    EXPECT_EQ(timing.instructions_within(1000000), 0u);
    timing.start();
    EXPECT_FALSE(timing.times_passes_of(0));
    for (std::size_t i = 0; i <= board::PassTiming::MOST_INSTRUCTIONS; ++i)
        timing.add(3);
    EXPECT_FALSE(timing.has_pass()) << "a pass too long to keep";
    EXPECT_EQ(timing.instructions_within(1000000), 0u);
}

} // namespace
