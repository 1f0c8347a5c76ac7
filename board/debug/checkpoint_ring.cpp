/*
 * Keeps checkpoints in position order and counts their bytes, so the binary search needs callers
 * to add them in order.
 */
#include "checkpoint_ring.h"

#include <algorithm>

namespace board::debug {

bool CheckpointRing::add(Checkpoint checkpoint)
{
    const std::size_t size = checkpoint.state.size();
    // Tested before anything is evicted, so an oversized checkpoint costs no history.
    if (size > budget_)
        return false;
    while (!ring_.empty() && bytes_ + size > budget_) {
        bytes_ -= ring_.front().state.size();
        ring_.pop_front();
    }
    bytes_ += size;
    ring_.push_back(std::move(checkpoint));
    return true;
}

const Checkpoint* CheckpointRing::latest_before(const HistoryPosition& at, bool or_at) const
{
    // The first checkpoint past the bound; the one before it is the answer.
    auto past = std::upper_bound(ring_.begin(), ring_.end(), at,
        [or_at](const HistoryPosition& p, const Checkpoint& c) { return or_at ? p < c.at : p <= c.at; });
    // With checkpoints at 10, 20 and 30 and `at` 20, `past` is 30 with `or_at`, giving 20;
    // otherwise it is 20, giving 10.
    return past == ring_.begin() ? nullptr : &*(past - 1);
}

void CheckpointRing::drop_after(const HistoryPosition& at)
{
    while (!ring_.empty() && at < ring_.back().at) {
        bytes_ -= ring_.back().state.size();
        ring_.pop_back();
    }
}

void CheckpointRing::clear()
{
    ring_.clear();
    bytes_ = 0;
}

} // namespace board::debug
