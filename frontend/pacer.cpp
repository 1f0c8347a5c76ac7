#include "pacer.h"

#include <algorithm>

namespace frontend {

Pacer::Pacer(board::Board& board)
    : board_(board)
{
    restart();
}

void Pacer::restart()
{
    wall_origin_ = Clock::now();
    virtual_origin_ = board_.now();
    paced_to_ = board_.now();
}

board::StopReason Pacer::catch_up(board::Cycles limit, const std::function<bool()>& stop)
{
    if (paused_)
        return board::StopReason::TIME_REACHED;
    // The clock moved elsewhere (a state loaded): the wall clock is held to it from here.
    if (board_.now() != paced_to_)
        restart();
    board::Cycles target = virtual_origin_ + board_.cycles_from_seconds(wall_elapsed());
    board::Cycles max_lag = board_.cycles_from_seconds(MAX_LAG_SECONDS);
    if (target > board_.now() + max_lag) {
        virtual_origin_ -= target - (board_.now() + max_lag); // the lag beyond it is given up
        target = board_.now() + max_lag;
    }
    target = std::min(target, limit);
    board::StopReason reason = board::StopReason::TIME_REACHED;
    if (target > board_.now())
        reason = board_.run_until(target, stop);
    paced_to_ = board_.now();
    return reason;
}

int Pacer::wait_ms() const
{
    if (paused_)
        return static_cast<int>(SLICE_SECONDS * 1000.0);
    // A board level with the wall clock waits the full 10 ms slice, one 4 ms behind about 6 ms,
    // one 10 ms or more behind not at all.
    double due = board_.seconds_from_cycles(board_.now() - virtual_origin_) + SLICE_SECONDS;
    double wait = due - wall_elapsed();
    return static_cast<int>(std::clamp(wait, 0.0, SLICE_SECONDS) * 1000.0);
}

void Pacer::set_paused(bool paused)
{
    if (paused_ && !paused)
        restart(); // the paused wall time does not count
    paused_ = paused;
}

double Pacer::wall_elapsed() const
{
    return std::chrono::duration<double>(Clock::now() - wall_origin_).count();
}

} // namespace frontend
