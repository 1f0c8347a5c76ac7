// What one access by the core costs on the memory that holds its address, in MCLK cycles:
// an N (non-sequential) and an S (sequential) access of each width, for every 16 MB block
// of the address space. The memory controller fills it in from its bank settings; a core
// timed by cycle types reads it for each fetch and data access. With the cache or the
// write buffer on (cache_model.h) an access's cost depends on the accesses before it: the
// core then prices every access through the cache.
#pragma once

#include <array>
#include <cstdint>

#include "access_cost.h"
#include "cache_model.h"

namespace board {

class AccessCosts {
public:
    const AccessCost& at(std::uint32_t address) const { return blocks_[address >> 24]; }
    void set(std::uint32_t first_block, std::uint32_t blocks, const AccessCost& cost)
    {
        for (std::uint32_t b = first_block; b < first_block + blocks && b < blocks_.size(); ++b)
            blocks_[b] = cost;
        ++version_;
    }
    // Changes whenever a cost may have (a bank's setting, the cache or write buffer turned
    // on or off): a core that keeps costs worked out from these throws them away when it
    // differs from theirs, and reprices the instruction that made the change.
    std::uint32_t version() const { return version_ ^ (history_dependent() ? 0x80000000u : 0); }

    // The cache and write buffer in front of the memory (nullptr: none).
    void attach_cache(CacheModel* cache) { cache_ = cache; }
    CacheModel* cache() const { return cache_; }
    // True while the cache or the write buffer is on: an access then costs what the cache's
    // state makes of it, so a path that prices instructions ahead of time must not.
    bool history_dependent() const { return cache_ && cache_->active(); }

private:
    std::array<AccessCost, 256> blocks_ {};
    CacheModel* cache_ = nullptr;
    std::uint32_t version_ = 1;
};

} // namespace board
