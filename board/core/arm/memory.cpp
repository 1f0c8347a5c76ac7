#include "memory.h"

#include <algorithm>
#include <new>

namespace board::arm {

Memory::Memory(Bus& bus, std::uint32_t& flags)
    : bus_(bus)
    , flags_(flags)
{
}

void Memory::map_ram(std::uint32_t base, std::uint32_t size)
{
    auto region = std::make_unique<Region>();
    region->base = base;
    region->size = size;
    region->data.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
    if (!region->data)
        throw std::bad_alloc();
    region->pages.resize((size + PAGE_BYTES - 1) / PAGE_BYTES);
    // A block that two regions share goes through the slow path for the second.
    const std::uint32_t first = base >> 24, last = (base + size - 1) >> 24;
    if (!fast_[first] && last == first) {
        fast_[first] = region.get();
        fast_store_[first] = region.get();
    } else {
        for (std::uint32_t block = first; block <= last; ++block)
            shared_[block] = true;
    }
    regions_.push_back(std::move(region));
}

void Memory::map_rom(std::uint32_t base, std::uint32_t size)
{
    map_ram(base, size);
    regions_.back()->read_only = true;
    if (fast_store_[base >> 24] == regions_.back().get())
        fast_store_[base >> 24] = nullptr;
}

void Memory::map_mmio(std::uint32_t base, std::uint32_t size)
{
    windows_.push_back({ base, size });
    const std::uint64_t end = static_cast<std::uint64_t>(base) + size;
    for (std::uint64_t at = base >> COVER_BITS << COVER_BITS; at < end; at += 1u << COVER_BITS) {
        WindowCover& cover = cover_[at >> COVER_BITS];
        const bool whole = base <= at && at + (1u << COVER_BITS) <= end;
        cover = whole || cover == WindowCover::WHOLE ? WindowCover::WHOLE : WindowCover::PART;
    }
}

Memory::Region* Memory::search_regions(std::uint32_t address, std::size_t size)
{
    for (auto& r : regions_) {
        if (r->holds(address, size))
            return r.get();
    }
    return nullptr;
}

bool Memory::in_some_window(std::uint32_t address) const
{
    return std::any_of(windows_.begin(), windows_.end(),
        [&](const Window& w) { return address >= w.base && address - w.base < w.size; });
}

bool Memory::read_slow(std::uint32_t address, unsigned width, std::uint32_t& value)
{
    if (Region* r = region_at(address, width)) {
        std::uint8_t* p = r->data.get() + (address - r->base);
        value = width == 1 ? load<1>(p) : width == 2 ? load<2>(p) : load<4>(p);
        return true;
    }
    sync_clock();
    if (observer_)
        observer_->device_read(address, width);
    value = bus_.read(address, width);
    device_accessed();
    // Outside every window the bus has reported the access; the core takes an abort.
    return in_window(address);
}

bool Memory::write_slow(std::uint32_t address, unsigned width, std::uint32_t value)
{
    const Region* r = region_at(address, width);
    if (r && !r->read_only) {
        if (observer_) {
            std::uint32_t old = 0;
            std::memcpy(&old, r->data.get() + (address - r->base), width);
            observer_->stores.push_back({ address, old, width });
        }
        return write_block(address, &value, width);
    }
    sync_clock();
    if (observer_)
        observer_->device_write();
    bus_.write(address, width, value);
    device_accessed();
    // A store to read-only memory completes, unchanged and reported; elsewhere outside
    // every window the core takes an abort.
    return r || in_window(address);
}

void Memory::invalidate(Region& region, std::uint32_t offset, std::uint32_t size)
{
    const std::size_t index = offset >> PAGE_BITS;
    Page& page = region.pages[index];
    PageCosts* costs = index < region.costs.size() ? &region.costs[index] : nullptr;
    const std::uint32_t in_page = offset & (PAGE_BYTES - 1);
    for (std::uint32_t at = in_page & ~1u; at < in_page + size && at < PAGE_BYTES; at += 2) {
        if (page.arm)
            page.arm[at >> 2].handler = decode_on_first_run;
        if (page.thumb)
            page.thumb[at >> 1].handler = decode_on_first_run;
        if (costs && costs->arm)
            costs->arm[at >> 2].version = 0;
        if (costs && costs->thumb)
            costs->thumb[at >> 1].version = 0;
    }
    flags_ |= CODE_WRITTEN;
}

Decoded* Memory::code_page(std::uint32_t address, bool thumb)
{
    Region* r = region_at(address, thumb ? 2 : 4);
    if (!r)
        return nullptr;
    Page& page = r->pages[(address - r->base) >> PAGE_BITS];
    auto& entries = thumb ? page.thumb : page.arm;
    if (!entries)
        entries = std::make_unique<Decoded[]>(thumb ? PAGE_BYTES / 2 : PAGE_BYTES / 4);
    page.has_code = true;
    return entries.get();
}

InstructionCost* Memory::cost_page(std::uint32_t address, bool thumb)
{
    Region* r = region_at(address, thumb ? 2 : 4);
    if (!r)
        return nullptr;
    if (r->costs.empty())
        r->costs.resize(r->pages.size());
    PageCosts& page = r->costs[(address - r->base) >> PAGE_BITS];
    auto& entries = thumb ? page.thumb : page.arm;
    if (!entries)
        entries = std::make_unique<InstructionCost[]>(thumb ? PAGE_BYTES / 2 : PAGE_BYTES / 4);
    return entries.get();
}

void Memory::report_fetch(std::uint32_t address, unsigned width)
{
    if (!in_window(address)) {
        sync_clock();
        bus_.fetch_from_nowhere(address, width);
    }
}

std::uint32_t Memory::fetch_raw(std::uint32_t address, bool thumb) const
{
    const Region* r = region_at(address, thumb ? 2 : 4);
    const std::uint8_t* p = r->data.get() + (address - r->base);
    return thumb ? load<2>(p) : load<4>(p);
}

bool Memory::write_block(std::uint32_t address, const void* data, std::size_t size)
{
    Region* r = region_at(address, size);
    if (!r)
        return false;
    std::uint32_t offset = address - r->base;
    std::memcpy(r->data.get() + offset, data, size);
    for (std::uint32_t at = offset; at < offset + size;) {
        Page& page = r->pages[at >> PAGE_BITS];
        std::uint32_t in_page = at & (PAGE_BYTES - 1);
        std::uint32_t chunk = std::min<std::uint32_t>(PAGE_BYTES - in_page, offset + size - at);
        ++page.version;
        if (page.has_code)
            invalidate(*r, at, chunk);
        at += chunk;
    }
    return true;
}

bool Memory::read_block(std::uint32_t address, void* data, std::size_t size) const
{
    const Region* r = region_at(address, size);
    if (!r)
        return false;
    std::memcpy(data, r->data.get() + (address - r->base), size);
    return true;
}

bool Memory::is_ram(std::uint32_t address, std::size_t size) const
{
    return region_at(address, size) != nullptr;
}

bool Memory::written_sum(std::uint32_t address, std::uint32_t size, std::uint64_t& sum) const
{
    const Region* r = region_at(address, size);
    if (!r || size == 0)
        return false;
    sum = 0;
    std::uint32_t first = (address - r->base) >> PAGE_BITS;
    std::uint32_t last = (address - r->base + size - 1) >> PAGE_BITS;
    for (std::uint32_t p = first; p <= last; ++p)
        sum += r->pages[p].version;
    return true;
}

} // namespace board::arm
