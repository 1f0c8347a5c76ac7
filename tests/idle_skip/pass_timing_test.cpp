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

// A pass read from a core's cycle log, whatever ran before it, times as the same pass
// added one by one; a pass too long to keep, or none, times nothing.
TEST(LoggedPassTiming, APassReadFromTheLogTimesAsThePassItself)
{
    const std::vector<Cycles> pass = { 10, 14, 35, 10, 10, 34 };
    for (const std::size_t before : { std::size_t { 0 }, std::size_t { 5 }, board::CycleLog::SIZE + 3 }) {
        board::CycleLog log;
        for (std::size_t i = 0; i < before; ++i)
            log.add(1000 + i);
        const std::uint64_t start = log.count();
        for (Cycles c : pass)
            log.add(c);
        board::PassTiming expected;
        expected.start();
        for (Cycles c : pass)
            expected.add(c);
        board::LoggedPassTiming logged;
        logged.select(log, start);
        EXPECT_TRUE(logged.times_passes_of(pass.size())) << before;
        for (std::uint64_t i = 0; i < 3 * pass.size(); ++i)
            EXPECT_EQ(logged.time_until(i), expected.time_until(i)) << before << " " << i;
        for (Cycles t = 0; t < 400; t += 7) {
            EXPECT_EQ(logged.first_starting_after(t), expected.first_starting_after(t)) << t;
            EXPECT_EQ(logged.instructions_within(t), expected.instructions_within(t)) << t;
        }
    }
    board::CycleLog log;
    for (std::size_t i = 0; i <= board::PassTiming::MOST_INSTRUCTIONS; ++i)
        log.add(3);
    board::LoggedPassTiming logged;
    logged.select(log, 0);
    EXPECT_FALSE(logged.times_passes_of(board::PassTiming::MOST_INSTRUCTIONS + 1))
        << "a pass too long to keep";
    logged.select(log, board::LoggedPassTiming::NO_PASS);
    EXPECT_EQ(logged.instructions_within(1000000), 0u);
}

} // namespace
