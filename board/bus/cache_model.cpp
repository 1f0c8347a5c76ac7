#include "cache_model.h"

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

} // namespace board
