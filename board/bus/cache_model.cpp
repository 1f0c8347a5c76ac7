#include "cache_model.h"

#include <string>

#include <algorithm>

namespace board {

void CacheModel::configure(CacheMode mode, bool write_buffer)
{
    mode_ = mode;
    write_buffer_ = write_buffer;
}

void CacheModel::set_region(unsigned index, std::uint32_t start, std::uint32_t end)
{
    if (index < REGIONS)
        regions_[index] = { start, end };
}

bool CacheModel::cacheable(std::uint32_t address) const
{
    if (address >= UNCACHED_FROM || (address >= REGISTERS_BASE && address < REGISTERS_END))
        return false;
    return std::none_of(regions_.begin(), regions_.end(),
        [address](const Range& r) { return address >= r.start && address < r.end; });
}

unsigned CacheModel::way_of(const Set& set, std::uint32_t tag) const
{
    for (unsigned way = 0; way < ways(); ++way) {
        if ((set.valid >> way) & 1 && set.tag[way] == tag)
            return way;
    }
    return WAYS;
}

void CacheModel::touch(Set& set, unsigned way)
{
    auto at = std::find(set.order.begin(), set.order.end(), static_cast<std::uint8_t>(way));
    std::rotate(set.order.begin(), at, at + 1);
}

unsigned CacheModel::victim(const Set& set) const
{
    for (unsigned way = 0; way < ways(); ++way) {
        if (!((set.valid >> way) & 1))
            return way;
    }
    for (auto it = set.order.rbegin(); it != set.order.rend(); ++it) {
        if (*it < ways())
            return *it;
    }
    return 0;
}

bool CacheModel::holds(std::uint32_t address) const
{
    return way_of(sets_[set_of(address)], tag_of(address)) != WAYS;
}

void CacheModel::retire()
{
    while (count_ && done_[first_] <= clock_) {
        first_ = (first_ + 1) % WRITE_BUFFER_DEPTH;
        --count_;
    }
}

Cycles CacheModel::drain()
{
    const Cycles wait = bus_free_ > clock_ ? bus_free_ - clock_ : 0;
    clock_ += wait;
    count_ = 0;
    return wait;
}

unsigned CacheModel::buffered() const
{
    unsigned pending = 0;
    for (unsigned i = 0; i < count_; ++i)
        pending += done_[(first_ + i) % WRITE_BUFFER_DEPTH] > clock_;
    return pending;
}

Cycles CacheModel::read(std::uint32_t address, unsigned width, bool sequential, const AccessCost& memory)
{
    Cycles bus = sequential ? memory.sequential(width) : memory.non_sequential(width);
    if (mode_ != CacheMode::SRAM && cacheable(address)) {
        Set& set = sets_[set_of(address)];
        const std::uint32_t tag = tag_of(address);
        unsigned way = way_of(set, tag);
        if (way != WAYS) {
            touch(set, way);
            clock_ += 1;
            return 1;
        }
        ++fills_;
        way = victim(set);
        set.tag[way] = tag;
        set.valid = static_cast<std::uint8_t>(set.valid | (1u << way));
        touch(set, way);
        // The line comes in as one burst of words: N, then S.
        bus = memory.non_sequential(4) + (LINE_BYTES / 4 - 1) * Cycles { memory.sequential(4) };
    }
    const Cycles wait = drain();
    clock_ += bus;
    return wait + bus;
}

Cycles CacheModel::write(std::uint32_t address, unsigned width, bool sequential, const AccessCost& memory)
{
    const bool cached = cacheable(address);
    if (cached && mode_ != CacheMode::SRAM) {
        // Write-through: a line that holds the address takes the data too.
        Set& set = sets_[set_of(address)];
        const unsigned way = way_of(set, tag_of(address));
        if (way != WAYS)
            touch(set, way);
    }
    if (!(cached && write_buffer_)) {
        const Cycles wait = drain();
        const Cycles bus = sequential ? memory.sequential(width) : memory.non_sequential(width);
        clock_ += bus;
        return wait + bus;
    }
    retire();
    Cycles wait = 0;
    if (count_ == WRITE_BUFFER_DEPTH) {
        wait = done_[first_] - clock_;
        clock_ = done_[first_];
        retire();
    }
    // The core hands the store over in one cycle, in which the bus may start it; the bus
    // takes it once free, as an S access when it follows the store before it at the next
    // address without a pause.
    const bool follows = bus_free_ >= clock_ && address == next_address_;
    const Cycles start = std::max(clock_, bus_free_);
    clock_ += 1;
    bus_free_ = start + (follows ? memory.sequential(width) : memory.non_sequential(width));
    next_address_ = address + width;
    done_[(first_ + count_) % WRITE_BUFFER_DEPTH] = bus_free_;
    ++count_;
    return wait + 1;
}

std::array<Cycles, CacheModel::WRITE_BUFFER_DEPTH> CacheModel::backlog() const
{
    std::array<Cycles, WRITE_BUFFER_DEPTH> left {};
    for (unsigned i = 0, k = 0; i < count_; ++i) {
        const Cycles done = done_[(first_ + i) % WRITE_BUFFER_DEPTH];
        if (done > clock_)
            left[k++] = done - clock_;
    }
    return left;
}

bool CacheModel::unchanged_since_last_look()
{
    const Look now { fills_, backlog() };
    const bool same = now.fills == last_look_.fills && now.backlog == last_look_.backlog;
    last_look_ = now;
    return same;
}

void CacheModel::invalidate_set(unsigned set)
{
    sets_[set % SETS].valid = 0;
}

void CacheModel::invalidate_all()
{
    for (Set& set : sets_)
        set.valid = 0;
}

void CacheModel::reset()
{
    *this = CacheModel {};
}

// The model's clock counts only the cycles it priced, so two runs that skipped different
// loop passes have different clocks for the same state. The state is saved relative to
// the clock (the buffered stores' times to reach memory, the bus's time to be free, the
// line fills since the last look), which is all that decides what follows.
void CacheModel::save_state(StateWriter& out) const
{
    out.u8(static_cast<std::uint8_t>(mode_));
    out.boolean(write_buffer_);
    for (const Set& set : sets_) {
        for (unsigned w = 0; w < WAYS; ++w) {
            out.u32(set.tag[w]);
            out.u8(set.order[w]);
        }
        out.u8(set.valid);
    }
    for (const Range& r : regions_) {
        out.u32(r.start);
        out.u32(r.end);
    }
    out.u64(fills_ - last_look_.fills);
    for (Cycles left : last_look_.backlog)
        out.u64(left);
    for (Cycles left : backlog())
        out.u64(left);
    // Only whether the bus is free already matters once it is.
    out.i64(bus_free_ >= clock_ ? static_cast<std::int64_t>(bus_free_ - clock_) : -1);
    out.u32(next_address_);
}

void CacheModel::load_state(StateReader& in)
{
    const std::uint8_t mode = in.u8();
    if (mode > static_cast<std::uint8_t>(CacheMode::FULL))
        throw StateError("corrupt state: cache mode " + std::to_string(mode));
    mode_ = static_cast<CacheMode>(mode);
    write_buffer_ = in.boolean();
    for (Set& set : sets_) {
        unsigned seen = 0;
        for (unsigned w = 0; w < WAYS; ++w) {
            set.tag[w] = in.u32();
            set.order[w] = in.u8();
            seen |= set.order[w] < WAYS ? 1u << set.order[w] : 0;
        }
        if (seen != (1u << WAYS) - 1)
            throw StateError("corrupt state: a cache set's LRU order is no order of its ways");
        set.valid = in.u8();
    }
    for (Range& r : regions_) {
        r.start = in.u32();
        r.end = in.u32();
    }
    // A clock far from 0, so that the bus's "free already" (-1) stays above it.
    constexpr Cycles BASE = Cycles { 1 } << 40;
    clock_ = BASE;
    fills_ = in.u64();
    last_look_.fills = 0;
    for (Cycles& left : last_look_.backlog)
        left = in.u64();
    first_ = 0;
    count_ = 0;
    for (unsigned i = 0; i < WRITE_BUFFER_DEPTH; ++i) {
        const Cycles left = in.u64();
        done_[i] = BASE + left;
        count_ += left != 0;
    }
    const std::int64_t bus = in.i64();
    if (bus < -1 || bus > static_cast<std::int64_t>(BASE))
        throw StateError("corrupt state: the write buffer's bus time is out of range");
    bus_free_ = static_cast<Cycles>(static_cast<std::int64_t>(BASE) + bus);
    next_address_ = in.u32();
}

} // namespace board
