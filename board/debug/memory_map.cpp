/*
 * Gathers the fixed memories and the window of each bus device into one list, sorts and joins it,
 * and prints a list of regions as XML. The join relies on the sort, because it compares a region
 * only with the last one put out.
 */
#include "memory_map.h"

#include <algorithm>
#include <cstdio>

namespace board::debug {

namespace {

std::uint64_t end_of(const MemoryRegion& region)
{
    // Added in 64 bits: 0xFFFFF000 + 0x1000 gives 0x100000000, where 32 bits would wrap to 0.
    return std::uint64_t { region.start } + region.length;
}

// Joins regions of the same kind that overlap or touch (gdb refuses overlapping ones).
std::vector<MemoryRegion> joined(std::vector<MemoryRegion> regions)
{
    std::sort(regions.begin(), regions.end(),
        [](const MemoryRegion& a, const MemoryRegion& b) { return a.start < b.start; });
    std::vector<MemoryRegion> out;
    for (const MemoryRegion& region : regions) {
        // Equality joins regions that just touch: one at 0x1000 of length 0x1000 takes in one
        // starting at 0x2000.
        if (!out.empty() && out.back().rom == region.rom && region.start <= end_of(out.back())) {
            // The larger end counts, since a region lying inside the previous one must not shorten
            // it.
            const std::uint64_t end = std::max(end_of(out.back()), end_of(region));
            out.back().length = static_cast<std::uint32_t>(end - out.back().start);
        } else {
            out.push_back(region);
        }
    }
    return out;
}

} // namespace

std::vector<MemoryRegion> memory_regions(Board& board)
{
    std::vector<MemoryRegion> regions = {
        { true, Board::ROM_BASE, Board::ROM_SIZE },
        { false, Board::RAM_BASE, Board::RAM_SIZE },
        { false, Board::SRAM_BASE, Board::SRAM_SIZE },
    };
    for (const Device* device : board.bus().devices())
        regions.push_back({ false, device->base(), device->size() });
    return joined(regions);
}

std::string memory_map_xml(const std::vector<MemoryRegion>& regions)
{
    std::string xml
        = "<?xml version=\"1.0\"?>\n<!DOCTYPE memory-map PUBLIC \"+//IDN gnu.org//DTD GDB Memory Map "
          "V1.0//EN\" \"http://sourceware.org/gdb/gdb-memory-map.dtd\">\n<memory-map>\n";
    for (const MemoryRegion& region : regions) {
        // The longest line, with two eight-digit numbers, takes 60 characters and so fits.
        char line[96];
        std::snprintf(line, sizeof line, "<memory type=\"%s\" start=\"0x%x\" length=\"0x%x\"/>\n",
            region.rom ? "rom" : "ram", region.start, region.length);
        xml += line;
    }
    return xml + "</memory-map>\n";
}

} // namespace board::debug
