// What one access by the core costs on the memory that holds its address, in MCLK cycles:
// an N (non-sequential) and an S (sequential) access of each width, for every 16 MB block
// of the address space. The memory controller fills it in from its bank settings; a core
// timed by cycle types reads it for each fetch and data access.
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

class AccessCosts {
public:
    const AccessCost& at(std::uint32_t address) const { return blocks_[address >> 24]; }
    void set(std::uint32_t first_block, std::uint32_t blocks, const AccessCost& cost)
    {
        for (std::uint32_t b = first_block; b < first_block + blocks && b < blocks_.size(); ++b)
            blocks_[b] = cost;
        ++version_;
    }
    // Changes whenever a cost may have: a core that keeps costs worked out from these
    // throws them away when it differs from theirs.
    std::uint32_t version() const { return version_; }
    // Whether an access's cost depends on the accesses before it (a cache or a write
    // buffer on): then no cost can be kept, and a core times every instruction as it runs.
    bool history_dependent() const { return false; }

private:
    std::array<AccessCost, 256> blocks_ {};
    std::uint32_t version_ = 1;
};

} // namespace board
