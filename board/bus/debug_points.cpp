/*
 * Keeps the list of watched ranges and finds the first, in the order added, that an access
 * touches.
 */
#include <algorithm>

#include "debug_points.h"

namespace board {

void DebugPoints::add_watch(std::uint32_t address, std::uint32_t size, WatchKind kind)
{
    watches_.push_back({ address, size, kind });
}

void DebugPoints::remove_watch(std::uint32_t address, std::uint32_t size, WatchKind kind)
{
    // Only the first equal entry goes, so a watch added twice needs two removals.
    auto it = std::find_if(watches_.begin(), watches_.end(),
        [&](const Watch& w) { return w.address == address && w.size == size && w.kind == kind; });
    if (it != watches_.end())
        watches_.erase(it);
}

std::optional<WatchHit> DebugPoints::match(
    std::uint32_t address, unsigned width, std::uint32_t value, bool write) const
{
    for (const Watch& w : watches_) {
        // A word access at 0x100 overlaps a 2-byte watch at 0x102 (0x100 < 0x104 and 0x102 <
        // 0x104) and is reported at 0x102.
        bool overlaps = address < w.address + w.size && w.address < address + width;
        bool catches = w.kind == WatchKind::ACCESS || (w.kind == WatchKind::WRITE) == write;
        if (overlaps && catches)
            return WatchHit { std::max(address, w.address), width, value, write, w.kind };
    }
    return std::nullopt;
}

} // namespace board
