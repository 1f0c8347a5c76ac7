// The checkpoint ring of reverse execution: it never holds more bytes than its budget,
// pushing the oldest out, refuses a checkpoint larger than the whole budget, and finds
// the checkpoint to restart from before a point.
#include <gtest/gtest.h>

#include <vector>

#include "board/debug/checkpoint_ring.h"

namespace {

using board::debug::Checkpoint;
using board::debug::CheckpointRing;
using board::debug::HistoryPosition;

Checkpoint checkpoint_of(std::uint64_t instructions, std::size_t bytes)
{
    return { { instructions, instructions * 22, 0 }, std::vector<std::uint8_t>(bytes) };
}

std::vector<std::uint64_t> kept(const CheckpointRing& ring)
{
    std::vector<std::uint64_t> at;
    for (const Checkpoint* c = ring.newest(); c; c = ring.latest_before(c->at))
        at.insert(at.begin(), c->at.instructions);
    return at;
}

TEST(CheckpointRing, KeepsTheNewestWithinItsBudget)
{
    struct Case {
        std::size_t budget;
        std::vector<std::size_t> sizes; // of checkpoints added at 100, 200, 300, ...
        std::vector<std::uint64_t> kept;
    } cases[] = {
        { 1000, { 400, 400, 400 }, { 200, 300 } }, { 1200, { 400, 400, 400 }, { 100, 200, 300 } },
        { 1000, { 100, 100, 900 }, { 200, 300 } }, { 1000, { 150, 150, 900 }, { 300 } },
        { 1000, { 900, 100, 100 }, { 200, 300 } }, { 1000, { 1000 }, { 100 } },
        { 1000, { 300, 1001 }, { 100 } }, // too large for the whole budget: not kept
    };
    for (const Case& c : cases) {
        CheckpointRing ring(c.budget);
        std::uint64_t at = 100;
        for (std::size_t size : c.sizes) {
            ring.add(checkpoint_of(at, size));
            EXPECT_LE(ring.bytes(), c.budget);
            at += 100;
        }
        EXPECT_EQ(kept(ring), c.kept) << "budget " << c.budget;
        std::size_t total = 0;
        for (const Checkpoint* k = ring.newest(); k; k = ring.latest_before(k->at))
            total += k->state.size();
        EXPECT_EQ(ring.bytes(), total);
    }
}

TEST(CheckpointRing, RefusesACheckpointLargerThanTheBudgetAndKeepsWhatItHad)
{
    CheckpointRing ring(1000);
    EXPECT_TRUE(ring.add(checkpoint_of(100, 600)));
    EXPECT_FALSE(ring.add(checkpoint_of(200, 1001)));
    EXPECT_EQ(kept(ring), (std::vector<std::uint64_t> { 100 }));
    EXPECT_EQ(ring.bytes(), 600u);
}

TEST(CheckpointRing, FindsTheLatestBeforeAPointAndForgetsAFuture)
{
    CheckpointRing ring(10000);
    for (std::uint64_t at : { 100, 200, 300 })
        ring.add(checkpoint_of(at, 10));
    auto before = [&ring](HistoryPosition p, bool or_at) {
        const Checkpoint* c = ring.latest_before(p, or_at);
        return c ? c->at.instructions : 0;
    };
    const HistoryPosition at_200 = ring.latest_before({ 250, 0, 0 })->at;
    EXPECT_EQ(before(at_200, false), 100u);
    EXPECT_EQ(before(at_200, true), 200u);
    EXPECT_EQ(before({ 99, 0, 0 }, true), 0u);
    // Later inputs at the same instruction and time come after the checkpoint.
    EXPECT_EQ(before({ 200, at_200.time, 1 }, false), 200u);
    EXPECT_EQ(before(board::debug::end_of_instruction(300), false), 300u);

    ring.drop_after(at_200);
    EXPECT_EQ(kept(ring), (std::vector<std::uint64_t> { 100, 200 }));
    EXPECT_EQ(ring.bytes(), 20u);
}

} // namespace
