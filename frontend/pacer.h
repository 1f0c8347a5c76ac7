// Holds virtual time to the wall clock: the board runs up to the virtual time the wall
// clock has reached, in short slices, and can be paused (virtual time stands still).
#pragma once

#include <chrono>
#include <functional>

#include "board/board.h"

namespace frontend {

class Pacer {
public:
    static constexpr double SLICE_SECONDS = 0.010;
    // When the host cannot keep up, virtual time falls behind by at most this much and then
    // runs slower than the wall clock rather than trying to catch up.
    static constexpr double MAX_LAG_SECONDS = 0.100;

    explicit Pacer(board::Board& board);

    // Runs the board up to the virtual time the wall clock has reached (at most `limit`), or
    // until `stop` returns true; says why the run ended.
    board::StopReason catch_up(board::Cycles limit, const std::function<bool()>& stop = {});
    // Milliseconds of wall time until the next slice is due.
    int wait_ms() const;

    void set_paused(bool paused);
    bool paused() const { return paused_; }

private:
    using Clock = std::chrono::steady_clock;
    double wall_elapsed() const;
    void restart();

    board::Board& board_;
    Clock::time_point wall_origin_;
    board::Cycles virtual_origin_;
    board::Cycles paced_to_ = 0; // where the last catch-up left the board's clock
    bool paused_ = false;
};

} // namespace frontend
