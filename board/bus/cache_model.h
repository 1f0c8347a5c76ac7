// The S3C44B0X's on-chip cache and write buffer, as a core timed by cycle types sees them:
// which accesses hit, what a line fill and a store cost, and when the write buffer has
// drained. docs/memory-timing.md gives the model and what in it is not confirmed.
//
// The cache is unified, write-through and 4-way set-associative (2-way with half of the
// 8 KB as cache), with 128 sets of 16-byte lines and LRU replacement. A read that misses
// fills its line from memory (one N word access, then three S); a store that misses
// allocates nothing. The model keeps tags and the LRU order only, no data: the core reads
// memory, which write-through keeps equal to what the lines hold.
//
// The write buffer takes stores to cacheable addresses, a store costing the core one
// cycle while an entry is free; its entries drain one after another on the bus. An access
// that needs the bus (a miss's line fill, an access outside the cache, a store the buffer
// does not take) first waits until the buffer is empty.
//
// Time here is the model's own: the sum of the cycles it priced. Cycles it does not see
// (a skipped loop pass, the core waiting in IDLE) do not drain the buffer, which keeps a
// skipped pass's buffer as the pass before it left it.
#pragma once

#include <array>
#include <cstdint>

#include "access_cost.h"
#include "scheduler.h"
#include "state.h"

namespace board {

// SYSCFG's cache mode: all 8 KB internal SRAM, 4 KB cache and 4 KB SRAM, all 8 KB cache.
enum class CacheMode : std::uint8_t { SRAM, HALF, FULL };

class CacheModel {
public:
    static constexpr unsigned SETS = 128, WAYS = 4, LINE_BYTES = 16;
    static constexpr unsigned WRITE_BUFFER_DEPTH = 4;
    static constexpr unsigned REGIONS = 2; // NCACHBE0, NCACHBE1
    // What no setting makes cacheable: the chip's registers and everything from the
    // internal SRAM's window up.
    static constexpr std::uint32_t REGISTERS_BASE = 0x01c00000, REGISTERS_END = 0x02000000;
    static constexpr std::uint32_t UNCACHED_FROM = 0x10000000;

    static constexpr unsigned set_of(std::uint32_t address) { return (address / LINE_BYTES) % SETS; }
    static constexpr std::uint32_t tag_of(std::uint32_t address) { return address / (LINE_BYTES * SETS); }

    void configure(CacheMode mode, bool write_buffer);
    CacheMode mode() const { return mode_; }
    bool write_buffer() const { return write_buffer_; }
    unsigned ways() const
    {
        return mode_ == CacheMode::FULL ? WAYS : mode_ == CacheMode::HALF ? WAYS / 2 : 0;
    }
    // While on, what an access costs depends on the accesses before it.
    bool active() const { return mode_ != CacheMode::SRAM || write_buffer_; }

    // Non-cacheable region `index`: the bytes from `start` up to, not including, `end`.
    void set_region(unsigned index, std::uint32_t start, std::uint32_t end);
    bool cacheable(std::uint32_t address) const;

    // The core's accesses, each priced on `memory` (the access costs of the address's
    // memory), in the order the core makes them; each returns its cycles and moves the
    // model's clock on by them.
    Cycles read(std::uint32_t address, unsigned width, bool sequential, const AccessCost& memory);
    Cycles write(std::uint32_t address, unsigned width, bool sequential, const AccessCost& memory);
    // Cycles of the core's own (I cycles): the bus is free for the write buffer.
    void internal(Cycles cycles) { clock_ += cycles; }

    // Whether the line holding `address` is in the cache (in the ways the mode uses).
    bool holds(std::uint32_t address) const;
    // Every line of a set, or of all sets, made invalid.
    void invalidate_set(unsigned set);
    void invalidate_all();
    // Back to the state after reset: cache and write buffer off, every line invalid, no
    // region, the buffer empty.
    void reset();

    // Every line, the LRU order, the regions, the write buffer and the model's clock.
    void save_state(StateWriter& out) const;
    void load_state(StateReader& in);

    // The stores the write buffer holds that have not reached memory by now.
    unsigned buffered() const;

    // For idle skipping, at each loop head: whether the accesses since the last call filled
    // no line and left the write buffer as it was then (its stores as far from reaching
    // memory). Only then does a pass cost what the pass before it cost.
    bool unchanged_since_last_look();

private:
    struct Set {
        std::array<std::uint32_t, WAYS> tag {};
        std::uint8_t valid = 0; // bit w: way w holds a line
        std::array<std::uint8_t, WAYS> order { 0, 1, 2, 3 }; // most recently used first
    };
    // The way holding the address's line in `set`, or WAYS for none.
    unsigned way_of(const Set& set, std::uint32_t tag) const;
    static void touch(Set& set, unsigned way);
    // The way a fill takes: an invalid one if there is, else the least recently used.
    unsigned victim(const Set& set) const;
    // Cycles until the write buffer is empty; the buffer is then empty.
    Cycles drain();
    void retire();

    CacheMode mode_ = CacheMode::SRAM;
    bool write_buffer_ = false;
    std::array<Set, SETS> sets_ {};
    struct Range {
        std::uint32_t start = 0, end = 0;
    };
    std::array<Range, REGIONS> regions_ {};

    // The write buffer's stores, oldest first, as the cycles until each reaches memory.
    std::array<Cycles, WRITE_BUFFER_DEPTH> backlog() const;

    Cycles clock_ = 0;
    std::uint64_t fills_ = 0;
    struct Look {
        std::uint64_t fills = 0;
        std::array<Cycles, WRITE_BUFFER_DEPTH> backlog {};
    } last_look_;
    // The buffered stores' times of reaching memory, oldest first, as a ring.
    std::array<Cycles, WRITE_BUFFER_DEPTH> done_ {};
    unsigned first_ = 0, count_ = 0;
    Cycles bus_free_ = 0; // when the last buffered store is done
    std::uint32_t next_address_ = 0; // after the last buffered store: the next one there is S
};

} // namespace board
