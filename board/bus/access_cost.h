// What one access by the core costs on one memory, in MCLK cycles: an N (non-sequential)
// and an S (sequential) access of each width.
#pragma once

#include <array>
#include <cstdint>

namespace board {

struct AccessCost {
    // By width: [0] byte, [1] halfword, [2] word.
    std::array<std::uint16_t, 3> n { 1, 1, 1 }, s { 1, 1, 1 };
    static constexpr unsigned index(unsigned width) { return width == 4 ? 2 : width == 2 ? 1 : 0; }
    unsigned non_sequential(unsigned width) const { return n[index(width)]; }
    unsigned sequential(unsigned width) const { return s[index(width)]; }
};

} // namespace board
