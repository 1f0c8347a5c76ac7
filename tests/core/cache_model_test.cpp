// The cache and write buffer model: which lines a set keeps (LRU, 4 or 2 ways, 128 sets
// of 16 bytes), what is never cached, what hits, fills and buffered stores cost, and the
// delay loop priced through it instruction by instruction: a first pass of misses, then hits.
#include <gtest/gtest.h>

#include <vector>

#include "board/bus/access_costs.h"
#include "board/bus/cache_model.h"
#include "board/core/arm/cycle_costs.h"

namespace {

using board::AccessCost;
using board::CacheMode;
using board::CacheModel;

// A 16-bit SDRAM bank as the monitor sets it: a halfword N 9, S 5; a word N 14, S 10.
AccessCost sdram()
{
    AccessCost cost;
    cost.n = { 9, 9, 14 };
    cost.s = { 5, 5, 10 };
    return cost;
}

constexpr std::uint32_t BASE = 0x0c000000, WAY = 0x800; // a way's span: the same set again

TEST(CacheModel, SetsKeepTheirLeastRecentlyUsedLinesOut)
{
    struct Case {
        const char* what;
        CacheMode mode;
        std::vector<std::uint32_t> reads;
        std::vector<std::uint32_t> held, gone;
    };
    const Case cases[] = {
        { "a fifth line in a set evicts the least recently used", CacheMode::FULL,
            { BASE, BASE + WAY, BASE + 2 * WAY, BASE + 3 * WAY, BASE + 4 * WAY },
            { BASE + WAY, BASE + 2 * WAY, BASE + 3 * WAY, BASE + 4 * WAY }, { BASE } },
        { "a line read again is the most recently used", CacheMode::FULL,
            { BASE, BASE + WAY, BASE + 2 * WAY, BASE + 3 * WAY, BASE, BASE + 4 * WAY },
            { BASE, BASE + 2 * WAY, BASE + 3 * WAY, BASE + 4 * WAY }, { BASE + WAY } },
        { "half the cache: two ways", CacheMode::HALF, { BASE, BASE + WAY, BASE + 2 * WAY },
            { BASE + WAY, BASE + 2 * WAY }, { BASE } },
        { "half the cache, LRU", CacheMode::HALF, { BASE, BASE + WAY, BASE, BASE + 2 * WAY },
            { BASE, BASE + 2 * WAY }, { BASE + WAY } },
        { "consecutive lines take consecutive sets", CacheMode::FULL,
            { BASE, BASE + 0x10, BASE + 0x20, BASE + 0x30, BASE + 0x40, BASE + 0x7f0 },
            { BASE + 0x4, BASE + 0x1c, BASE + 0x20, BASE + 0x30, BASE + 0x4c, BASE + 0x7fc },
            { BASE + 0x50, BASE + 0x800 } },
        { "set 127 wraps to set 0 a way further", CacheMode::FULL,
            { BASE + 0x7f0, BASE + 0x800, BASE + 0x1800, BASE + 0x2800, BASE + 0x3800 },
            { BASE + 0x7f0, BASE + 0x1800, BASE + 0x3800 }, { BASE } },
        { "no cache in the SRAM mode", CacheMode::SRAM, { BASE }, {}, { BASE } },
        { "the chip's registers and the internal SRAM never", CacheMode::FULL,
            { 0x01d00000, 0x10000000, 0x10001000 }, {}, { 0x01d00000, 0x10000000, 0x10001000 } },
    };
    for (const Case& c : cases) {
        CacheModel cache;
        cache.configure(c.mode, false);
        for (std::uint32_t address : c.reads)
            cache.read(address, 4, false, sdram());
        for (std::uint32_t address : c.held)
            EXPECT_TRUE(cache.holds(address)) << c.what << std::hex << ": 0x" << address;
        for (std::uint32_t address : c.gone)
            EXPECT_FALSE(cache.holds(address)) << c.what << std::hex << ": 0x" << address;
    }
}

TEST(CacheModel, NonCacheableRegionsAndStoresAllocateNoLine)
{
    CacheModel cache;
    cache.configure(CacheMode::FULL, false);
    cache.set_region(1, BASE + 0x1000, BASE + 0x2000);
    const AccessCost memory = sdram();
    EXPECT_EQ(cache.read(BASE + 0x1000, 4, false, memory), memory.non_sequential(4)) << "as uncached";
    EXPECT_EQ(cache.read(BASE + 0x1ffc, 2, true, memory), memory.sequential(2));
    EXPECT_FALSE(cache.holds(BASE + 0x1000));
    EXPECT_EQ(cache.write(BASE, 4, false, memory), memory.non_sequential(4)) << "write-through";
    EXPECT_FALSE(cache.holds(BASE)) << "a store that misses allocates nothing";
    const unsigned fill = memory.non_sequential(4) + 3 * memory.sequential(4);
    EXPECT_EQ(cache.read(BASE + 8, 1, true, memory), fill) << "a miss fills the line: N, then 3 S words";
    EXPECT_EQ(cache.read(BASE, 4, false, memory), 1u) << "the line's other words hit";
    EXPECT_EQ(cache.read(BASE + 0xc, 2, true, memory), 1u);
    EXPECT_EQ(cache.write(BASE + 4, 4, false, memory), memory.non_sequential(4)) << "a hit writes through";
    cache.invalidate_all();
    EXPECT_FALSE(cache.holds(BASE));
}

TEST(CacheModel, TheWriteBufferTakesFourStoresAndDrainsThemOnTheBus)
{
    CacheModel cache;
    cache.configure(CacheMode::FULL, true);
    const AccessCost memory = sdram();
    const unsigned n = memory.non_sequential(4), s = memory.sequential(4);
    // Four stores to consecutive words: one cycle each; they drain as N, S, S, S from the
    // first one's cycle.
    for (unsigned i = 0; i < 4; ++i)
        EXPECT_EQ(cache.write(BASE + 4 * i, 4, i > 0, memory), 1u) << i;
    EXPECT_EQ(cache.buffered(), 4u);
    // The fifth waits for the first to reach memory (at n), then takes a cycle.
    EXPECT_EQ(cache.write(BASE + 16, 4, true, memory), n - 4 + 1);
    // A read outside the cache waits until the buffer is empty: the fifth's drain ends at
    // n + 4 s.
    const board::AccessCost one_cycle;
    const unsigned now = n + 1;
    EXPECT_EQ(cache.read(0x01d00000, 4, false, one_cycle), n + 4 * s - now + 1);
    EXPECT_EQ(cache.buffered(), 0u);
    // I cycles let it drain: a store after them finds the bus free again.
    cache.write(BASE + 0x100, 4, false, memory);
    cache.internal(n + 1);
    EXPECT_EQ(cache.buffered(), 0u);
    // Stores outside the cacheable space are not buffered.
    EXPECT_EQ(cache.write(0x01d00000, 4, false, one_cycle), 1u);
    cache.set_region(0, BASE, BASE + 0x1000);
    EXPECT_EQ(cache.write(BASE, 4, false, memory), n);
    // Without the buffer every store takes the bus.
    cache.configure(CacheMode::FULL, false);
    EXPECT_EQ(cache.write(BASE + 0x2000, 4, false, memory), n);
}

// The firmware's delay loop at 0x0c100000, its counter at 0x0c0e0000, priced as the
// interpreter prices it.
struct DelayLoop {
    static constexpr std::uint32_t CODE = 0x0c100000, COUNTER = 0x0c0e0000;
    static constexpr std::uint32_t WORDS[] = {
        0xe5965000, // ldr r5, [r6]
        0xe2455001, // sub r5, r5, #1
        0xe5865000, // str r5, [r6]
        0xe5965000, // ldr r5, [r6]
        0xe3550000, // cmp r5, #0
        0x1afffff9, // bne 1b
    };

    board::Cycles pass(const board::AccessCosts& costs) const
    {
        std::uint32_t r[16] = {};
        r[6] = COUNTER;
        board::Cycles total = 0;
        for (unsigned i = 0; i < 6; ++i) {
            const std::uint32_t pc = CODE + 4 * i;
            const board::arm::CycleCount count = board::arm::arm_cycles(WORDS[i], pc, r, 0);
            total += board::arm::cycles_of(count, pc, 4, i == 5 ? CODE : pc + 4, 4, costs);
        }
        return total;
    }
};

TEST(CacheModel, TheDelayLoopMissesOnItsFirstPassAndHitsAfter)
{
    board::AccessCosts costs;
    costs.set(0x0c, 2, sdram());
    CacheModel cache;
    costs.attach_cache(&cache);
    const DelayLoop loop;
    const double n = sdram().non_sequential(4), s = sdram().sequential(4);
    const double fill = n + 3 * s;
    const double uncached = 6 * s + 2 * n + 3 * n + 2;
    EXPECT_FALSE(costs.history_dependent());
    EXPECT_EQ(loop.pass(costs), uncached) << "cache off: as before";
    cache.configure(CacheMode::FULL, false);
    ASSERT_TRUE(costs.history_dependent());
    // Pass 1: the code's two lines and the counter's line filled; 7 hits, 2 I cycles, the
    // store through to memory. After: 10 hits, 2 I, the store.
    EXPECT_EQ(loop.pass(costs), 3 * fill + 7 + 2 + n);
    EXPECT_EQ(loop.pass(costs), 10 + 2 + n);
    EXPECT_EQ(loop.pass(costs), 10 + 2 + n);
    // Half the cache, flushed: the same misses, then the same hits (three lines fit).
    cache.configure(CacheMode::HALF, false);
    cache.invalidate_all();
    EXPECT_EQ(loop.pass(costs), 3 * fill + 7 + 2 + n);
    EXPECT_EQ(loop.pass(costs), 10 + 2 + n);
    // The write buffer: the store takes one cycle until the bus falls behind; then each pass
    // waits for its store's drain, n cycles.
    cache.configure(CacheMode::FULL, true);
    EXPECT_EQ(loop.pass(costs), 10 + 2 + 1);
    board::Cycles last = 0;
    for (int i = 0; i < 100; ++i)
        last = loop.pass(costs);
    EXPECT_EQ(last, n);
}

} // namespace
