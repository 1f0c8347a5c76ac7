// Virtual time paced to the wall clock, for the window and the web page: the board runs
// in short slices up to where the wall clock has got, and the front end sleeps between
// them, so an idle board costs little.
#pragma once

#include <chrono>

#include "board/board.h"

namespace frontend {

class Pacer {
public:
    static constexpr double SLICE_SECONDS = 0.010;
    // When the host cannot keep up, virtual time falls behind by at most this much and then
    // runs slower than the wall clock rather than trying to catch up.
    static constexpr double MAX_LAG_SECONDS = 0.100;

    explicit Pacer(board::Board& board);

    // Runs the board up to the virtual time the wall clock has reached (at most `limit`).
    void catch_up(board::Cycles limit = board::NEVER);
    // Milliseconds of wall time until the next slice is due.
    int wait_ms() const;
    // Virtual time stops while paused and goes on from where it stopped.
    void pause();
    void resume();
    bool paused() const { return paused_; }

private:
    using Clock = std::chrono::steady_clock;
    double wall_elapsed() const;

    board::Board& board_;
    Clock::time_point wall_origin_;
    board::Cycles virtual_origin_;
    bool paused_ = false;
};

} // namespace frontend
