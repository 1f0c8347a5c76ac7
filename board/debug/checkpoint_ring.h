// The board's saved states for reverse execution, oldest first, within a bound on the
// bytes they take: a new one pushes the oldest out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "history_position.h"

namespace board::debug {

struct Checkpoint {
    HistoryPosition at;
    std::vector<std::uint8_t> state; // Board::save_state's bytes
};

class CheckpointRing {
public:
    explicit CheckpointRing(std::size_t budget_bytes)
        : budget_(budget_bytes)
    {
    }

    // Keeps `checkpoint` as the newest (it comes after every one kept) and drops the
    // oldest until all fit the budget; false, and nothing kept, for one larger than the
    // whole budget.
    bool add(Checkpoint checkpoint);
    // The newest checkpoint before `at` (at `at` with `or_at`), or nullptr.
    const Checkpoint* latest_before(const HistoryPosition& at, bool or_at = false) const;
    const Checkpoint* oldest() const { return ring_.empty() ? nullptr : &ring_.front(); }
    const Checkpoint* newest() const { return ring_.empty() ? nullptr : &ring_.back(); }
    // Forgets the checkpoints after `at` (a new future starts there).
    void drop_after(const HistoryPosition& at);
    void clear();

    std::size_t size() const { return ring_.size(); }
    std::size_t bytes() const { return bytes_; }
    std::size_t budget() const { return budget_; }

private:
    std::size_t budget_;
    std::size_t bytes_ = 0;
    std::deque<Checkpoint> ring_;
};

} // namespace board::debug
