// The instruction clock: one instruction at a time keeps the same time line as many at
// once, and its look-ahead agrees with that time line at every remainder, for spans small
// enough for 64-bit arithmetic and for spans that need more.
#include <gtest/gtest.h>

#include "board/core/instruction_clock.h"

namespace {

using board::Cycles;
using board::InstructionClock;

TEST(InstructionClock, OneAtATimeAddsUpToTheSameTime)
{
    InstructionClock single;
    Cycles total = 0;
    for (std::uint64_t count = 1; count <= 3000; ++count) {
        total += single.advance_one();
        InstructionClock batch;
        ASSERT_EQ(total, batch.advance(count)) << count;
    }
    // The software delay's 487 passes of six instructions fill one millisecond at 64 MHz.
    InstructionClock delay;
    EXPECT_EQ(delay.advance(487 * 6), 64000u);
}

TEST(InstructionClock, LookAheadMatchesTheTimeLine)
{
    const Cycles spans[]
        = { 0, 1, 21, 22, 64000, 1000003, (1ull << 40) - 1, 1ull << 40, (1ull << 40) + 7, 1ull << 50 };
    InstructionClock clock;
    for (int step = 0; step < 40; ++step) {
        clock.advance(static_cast<std::uint64_t>(step) * 7 + 1); // walk through the remainders
        for (Cycles span : spans) {
            // The first instruction that starts at least `span` from now.
            const std::uint64_t first = clock.first_starting_after(span);
            EXPECT_GE(clock.time_until(first), span) << span;
            if (first > 0) {
                EXPECT_LT(clock.time_until(first - 1), span) << span;
            }
            // The instructions that end within `span`: the next one may start by then.
            const std::uint64_t within = clock.instructions_within(span);
            EXPECT_LE(clock.time_until(within), span) << span;
            EXPECT_GT(clock.time_until(within + 1), span) << span;
        }
    }
}

} // namespace
