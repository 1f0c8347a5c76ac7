/*
 * Keeps the emulated memory as host-allocated regions split into pages, and passes addresses that
 * no open region answers to the bus. An access that comes through the slow path looks for its
 * region first, then brings the clock up to date before the bus sees it. Stores into a region meet
 * in write_block, which raises the version of the pages touched and has instructions decoded from
 * them decoded again. Those versions, the decoded entries and the kept cycle costs hang off a
 * region's pages, so saving and loading a state must deal with them together.
 */
#include "memory.h"

#include <algorithm>
#include <new>

namespace board::arm {

Memory::Memory(Bus& bus, std::uint32_t& flags)
    : bus_(bus)
    , flags_(flags)
{
}

// The bytes start as zeros. Address space is shared out by the top eight bits: a region at
// 0x02000000 of 0x400000 bytes lies wholly in block 2 and can have that block's fast entry, if no
// earlier region holds it.
void Memory::map_ram(std::uint32_t base, std::uint32_t size)
{
    auto region = std::make_unique<Region>();
    region->base = base;
    region->size = size;
    region->data.reset(static_cast<std::uint8_t*>(std::calloc(size, 1)));
    if (!region->data)
        throw std::bad_alloc();
    // Rounded up, so a region one byte longer than a page gets two pages, the second only partly
    // backed by data.
    region->pages.resize((size + PAGE_BYTES - 1) / PAGE_BYTES);
    // A block that two regions share goes through the slow path for the second.
    const std::uint32_t first = base >> 24, last = (base + size - 1) >> 24;
    if (!fast_[first] && last == first) {
        // The tables hold bare pointers. They stay good when regions_ grows, because the vector
        // moves the owning pointers and not the regions.
        fast_[first] = region.get();
        fast_store_[first] = region.get();
        region->fast = true;
    } else {
        for (std::uint32_t block = first; block <= last; ++block)
            shared_[block] = true;
    }
    regions_.push_back(std::move(region));
}

// Builds on map_ram appending its region last. Only the store entry is withdrawn, so fast reads go
// on, and it is compared first because the block may belong to an earlier region.
void Memory::map_rom(std::uint32_t base, std::uint32_t size)
{
    map_ram(base, size);
    regions_.back()->read_only = true;
    if (fast_store_[base >> 24] == regions_.back().get())
        fast_store_[base >> 24] = nullptr;
}

// A size of 0 opens the region again; the lookup then uses one byte, since the base alone has to
// find it. A region remembers one closed range, so a second call replaces the first.
void Memory::close_range(std::uint32_t base, std::uint32_t size)
{
    Region* r = search_regions(base, size ? size : 1);
    if (!r)
        return;
    r->closed_base = base;
    r->closed_size = size;
    // A region with a closed range takes the slow path, which looks at the range.
    if (r->fast) {
        const std::uint32_t block = r->base >> 24;
        fast_[block] = size ? nullptr : r;
        // Opening a read-only region again must leave its store entry empty, or stores would reach
        // its bytes.
        fast_store_[block] = size || r->read_only ? nullptr : r;
        shared_[block] = size != 0;
    }
}

void Memory::map_mmio(std::uint32_t base, std::uint32_t size)
{
    windows_.push_back({ base, size });
    // Kept in 64 bits so that a window reaching the top of the address space ends at 0x100000000
    // instead of wrapping to 0, which would end the loop before it began.
    const std::uint64_t end = static_cast<std::uint64_t>(base) + size;
    for (std::uint64_t at = base >> COVER_BITS << COVER_BITS; at < end; at += 1u << COVER_BITS) {
        WindowCover& cover = cover_[at >> COVER_BITS];
        const bool whole = base <= at && at + (1u << COVER_BITS) <= end;
        // WHOLE is kept once set, as a later window touching part of the block takes nothing away.
        // Two windows that each fill half of a block leave it PART.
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
    // Subtracting avoids the sum base + size, which wraps for a window at the top: with base
    // 0xfffff000 and size 0x1000, address 0xffffffff gives 0xfff, which is inside.
    return std::any_of(windows_.begin(), windows_.end(),
        [&](const Window& w) { return address >= w.base && address - w.base < w.size; });
}

// Returns false when the core is to take an abort. A read in a closed range goes to the bus like a
// device's, yet still returns true because a region lies there.
bool Memory::read_slow(std::uint32_t address, unsigned width, std::uint32_t& value)
{
    Region* r = region_at(address, width);
    if (r && !r->closes(address)) {
        std::uint8_t* p = r->data.get() + (address - r->base);
        value = width == 1 ? load<1>(p) : width == 2 ? load<2>(p) : load<4>(p);
        return true;
    }
    // The clock comes first, so that the device and whatever it schedules see the time of the
    // accessing instruction and not that of the last bulk advance.
    sync_clock();
    if (observer_)
        observer_->device_read(address, width);
    value = bus_.read(address, width);
    device_accessed();
    // Outside every window the bus has reported the access; the core takes an abort.
    return r || in_window(address);
}

bool Memory::write_slow(std::uint32_t address, unsigned width, std::uint32_t value)
{
    const Region* r = region_at(address, width);
    if (r && !r->read_only && !r->closes(address)) {
        if (observer_) {
            // Read before write_block replaces it. Starting from zero leaves the bytes above a
            // narrow store clear.
            std::uint32_t old = 0;
            std::memcpy(&old, r->data.get() + (address - r->base), width);
            observer_->stores.push_back({ address, old, width });
        }
        // Copies the first bytes of value as the host lays them out: on a little-endian host a
        // one-byte store of 0x12345678 writes 0x78.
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

// The range must lie within one page; write_block cuts it so. Entries are marked in place, not
// freed, so pointers handed out by code_page remain good, and the new bytes are decoded when the
// instruction next runs.
void Memory::invalidate(Region& region, std::uint32_t offset, std::uint32_t size)
{
    const std::size_t index = offset >> PAGE_BITS;
    Page& page = region.pages[index];
    // The costs stay empty until cost_page first needs them, and are emptied again by a load.
    PageCosts* costs = index < region.costs.size() ? &region.costs[index] : nullptr;
    const std::uint32_t in_page = offset & (PAGE_BYTES - 1);
    // Goes by halfwords, the smallest instruction. A one-byte write at offset 7 starts at 6 and
    // resets ARM entry 1 and Thumb entry 3; four bytes at offset 2 reset ARM entries 0 and 1.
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

// Resets the entries but keeps the arrays, so page pointers held elsewhere still point at live
// storage.
void Memory::forget_code(Page& page)
{
    if (!page.has_code)
        return;
    for (std::uint32_t at = 0; at < PAGE_BYTES; at += 2) {
        if (page.arm && at % 4 == 0)
            page.arm[at >> 2] = Decoded {};
        if (page.thumb)
            page.thumb[at >> 1] = Decoded {};
    }
    flags_ |= CODE_WRITTEN;
}

void Memory::save_state(StateWriter& out) const
{
    out.section("memory");
    out.u32(static_cast<std::uint32_t>(regions_.size()));
    for (const auto& region : regions_)
        save_region(out, *region);
}

// Regions are matched by position, so the board must have mapped the same ones in the same order
// as when the state was saved.
void Memory::load_state(StateReader& in)
{
    in.section("memory");
    const std::uint32_t regions = in.u32();
    if (regions != regions_.size())
        throw StateError("corrupt state: " + std::to_string(regions) + " memory regions where the board has "
            + std::to_string(regions_.size()));
    for (auto& region : regions_) {
        load_region(in, *region);
        for (Page& page : region->pages)
            forget_code(page);
        // This frees the cost arrays, unlike the decoded ones: a pointer got from cost_page before
        // a load must not be used after it.
        region->costs.clear(); // the kept cycle costs go with the code they priced
    }
}

// The region's place, a byte a page (1: its bytes follow), the pages that are not all
// zero, and the pages' write counters.
void Memory::save_region(StateWriter& out, const Region& region)
{
    out.u32(region.base);
    out.u32(region.size);
    std::vector<std::uint8_t> present(region.pages.size());
    std::vector<std::uint8_t> contents;
    std::vector<std::uint64_t> versions(region.pages.size());
    for (std::size_t p = 0; p < region.pages.size(); ++p) {
        const std::uint8_t* first = region.data.get() + p * PAGE_BYTES;
        // The last page may be short when the region's size is not a multiple of the page size.
        const std::uint8_t* last = first + std::min<std::size_t>(PAGE_BYTES, region.size - p * PAGE_BYTES);
        present[p] = std::any_of(first, last, [](std::uint8_t b) { return b != 0; });
        if (present[p])
            contents.insert(contents.end(), first, last);
        versions[p] = region.pages[p].version;
    }
    out.bytes(present.data(), present.size());
    out.bytes(contents.data(), contents.size());
    out.bytes(versions.data(), versions.size() * sizeof versions[0]);
}

void Memory::load_region(StateReader& in, Region& region)
{
    const std::uint32_t base = in.u32(), size = in.u32();
    if (base != region.base || size != region.size)
        throw StateError("corrupt state: memory of " + std::to_string(size) + " bytes at "
            + std::to_string(base) + " where the board has " + std::to_string(region.size) + " at "
            + std::to_string(region.base));
    const std::vector<std::uint8_t> present = in.bytes();
    const std::vector<std::uint8_t> contents = in.bytes();
    std::vector<std::uint64_t> versions(region.pages.size());
    in.bytes_into(versions.data(), versions.size() * sizeof versions[0]);
    if (present.size() != region.pages.size())
        throw StateError("corrupt state: memory of " + std::to_string(present.size()) + " pages where "
            + std::to_string(region.pages.size()) + " belong");
    std::size_t at = 0;
    // The contents are put together here, and checked, before the region is touched. Pages marked
    // 0 have no bytes in the state and come back as the zeros this starts with.
    std::vector<std::uint8_t> data(region.size);
    for (std::size_t p = 0; p < present.size(); ++p) {
        const std::size_t length = std::min<std::size_t>(PAGE_BYTES, region.size - p * PAGE_BYTES);
        // The subtraction cannot wrap: at grows only by lengths already found to fit.
        if (present[p] > 1 || (present[p] && contents.size() - at < length))
            throw StateError("corrupt state: the memory's pages do not match their contents");
        if (present[p]) {
            std::memcpy(data.data() + p * PAGE_BYTES, contents.data() + at, length);
            at += length;
        }
    }
    if (at != contents.size())
        throw StateError("corrupt state: the memory's pages do not match their contents");
    std::memcpy(region.data.get(), data.data(), region.size);
    for (std::size_t p = 0; p < present.size(); ++p)
        region.pages[p].version = versions[p];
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
    // Set as soon as the entries are handed out, before anything is decoded into them, because
    // write_block skips invalidate for pages without it.
    page.has_code = true;
    return entries.get();
}

// Made on first request, so runs that never ask for costs do not pay for the arrays. The entries
// line up with code_page's: one per word for ARM, one per halfword for Thumb.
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

// The region is used without a test, so the address must lie in one, as it does once code_page has
// returned entries for it.
std::uint32_t Memory::fetch_raw(std::uint32_t address, bool thumb) const
{
    const Region* r = region_at(address, thumb ? 2 : 4);
    const std::uint8_t* p = r->data.get() + (address - r->base);
    return thumb ? load<2>(p) : load<4>(p);
}

// The whole block must lie in one region, or nothing is written. Read-only regions are written
// too; write_slow turns the core's stores away before calling this.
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
        // Eight bytes starting four before a page's end become two chunks of four, and each page's
        // version goes up by one.
        std::uint32_t chunk = std::min<std::uint32_t>(PAGE_BYTES - in_page, offset + size - at);
        ++page.version;
        if (page.has_code)
            invalidate(*r, at, chunk);
        at += chunk;
    }
    return true;
}

// Copies straight from the region: closed ranges are not looked at, and neither the bus nor the
// observer hears of it.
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

// Adds up the write counters of the pages the range touches. Pages at 3 and 5 give 8, and one
// block written to either gives 9, so a changed sum tells of a write, though perhaps to other
// bytes of those pages. An empty range is refused because size - 1 would wrap.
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
