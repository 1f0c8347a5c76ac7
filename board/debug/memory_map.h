// The board's memory map as gdb reads it (qXfer:memory-map:read): ROM as read-only, so
// that gdb breaks there with hardware breakpoints; SDRAM, the internal SRAM and every
// device window as RAM, so that `info mem` lists them and `x` reads device registers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"

namespace board::debug {

struct MemoryRegion {
    bool rom;
    std::uint32_t start, length;
};

// In address order; device windows that overlap or touch are joined into one region.
std::vector<MemoryRegion> memory_regions(Board& board);
std::string memory_map_xml(const std::vector<MemoryRegion>& regions);

} // namespace board::debug
