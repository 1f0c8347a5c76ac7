// The window's run loop: virtual time follows the wall clock, the board runs in short
// slices, and between them the loop sleeps in SDL_WaitEventTimeout, so an idle board costs
// little.
#include "window.h"

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "board_window.h"

namespace frontend {

namespace {

using Clock = std::chrono::steady_clock;

constexpr double SLICE_SECONDS = 0.010;
// When the host cannot keep up, virtual time falls behind by at most this much and then
// runs slower than the wall clock rather than trying to catch up.
constexpr double MAX_LAG_SECONDS = 0.100;

class Pacer {
public:
    explicit Pacer(board::Board& board)
        : board_(board)
        , wall_origin_(Clock::now())
        , virtual_origin_(board.now())
    {
    }

    // Runs the board up to the virtual time the wall clock has reached (at most `limit`).
    void catch_up(board::Cycles limit)
    {
        board::Cycles target = virtual_origin_ + board_.cycles_from_seconds(wall_elapsed());
        board::Cycles max_lag = board_.cycles_from_seconds(MAX_LAG_SECONDS);
        if (target > board_.now() + max_lag) {
            virtual_origin_ += target - (board_.now() + max_lag);
            target = board_.now() + max_lag;
        }
        target = std::min(target, limit);
        if (target > board_.now())
            board_.run_until(target);
    }

    // Milliseconds of wall time until the next slice is due.
    int wait_ms() const
    {
        double due = board_.seconds_from_cycles(board_.now() - virtual_origin_) + SLICE_SECONDS;
        double wait = due - wall_elapsed();
        return static_cast<int>(std::clamp(wait, 0.0, SLICE_SECONDS) * 1000.0);
    }

private:
    double wall_elapsed() const { return std::chrono::duration<double>(Clock::now() - wall_origin_).count(); }

    board::Board& board_;
    Clock::time_point wall_origin_;
    board::Cycles virtual_origin_;
};

} // namespace

int run_window(board::Board& board, const WindowOptions& options, const std::function<void()>& poll)
{
    std::unique_ptr<BoardWindow> window;
    try {
        window = std::make_unique<BoardWindow>(board, options.scale);
    } catch (const WindowError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s (add --headless to run without a window)\n", e.what());
        return 2;
    }
    if (options.opened)
        options.opened(*window);
    Pacer pacer(board);
    window->redraw_if_changed();
    while (window->handle_events(pacer.wait_ms())) {
        if (poll)
            poll();
        pacer.catch_up(options.max_time);
        window->redraw_if_changed();
        if (board.now() >= options.max_time)
            break;
    }
    return 0;
}

} // namespace frontend
