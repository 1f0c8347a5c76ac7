// What one try at skipping a loop's passes came to, for the order of tries and its
// back-off (skip_order.h) to judge.
#pragma once

#include <cstdint>

namespace board {

struct SkipTry {
    bool found = false; // the loop is of the kind tried
    std::uint64_t instructions = 0; // skipped
    std::uint64_t passes = 0; // skipped
};

} // namespace board
