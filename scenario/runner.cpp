// Runs a script's lines against the board in virtual time, held to the --max-time limit.
#include <algorithm>
#include <cstdio>

#include "scenario.h"

namespace scenario {

Runner::Runner(board::Board& board, board::Cycles max_time)
    : board_(board)
    , max_time_(max_time)
{
    // The sink captures this, so the runner must stay where it is for as long as the board can
    // send a byte.
    board_.uart0().add_sink(
        [this](std::uint8_t byte, board::Cycles) { uart_output_ += static_cast<char>(byte); });
}

bool Runner::run_until_time(board::Cycles when, const std::function<bool()>& done)
{
    board::Cycles target = std::min(when, max_time_);
    if (advance_)
        advance_(target, done);
    else
        board_.run_until(target, done);
    // Neither way of advancing returns a result, so the condition is asked again. A wait whose
    // condition holds just as the limit is reached therefore counts as met.
    if (done && done())
        return true;
    // With a target of 500 cycles and a limit of 300 the clock stops near 300, short of the
    // target, and the result is false.
    return board_.now() >= when;
}

std::string Runner::cut_short(board::Cycles started, const std::string& timeout) const
{
    char text[160];
    std::snprintf(text, sizeof text, "--max-time (virtual %.3f s) reached after %.3f s of the %s timeout",
        board_.seconds_from_cycles(max_time_), board_.seconds_from_cycles(board_.now() - started),
        timeout.c_str());
    return text;
}

bool Runner::run_for(board::Cycles duration, const std::function<bool()>& done)
{
    return run_until_time(board_.now() + duration, done);
}

int Runner::run(const std::vector<Line>& lines, const std::string& file)
{
    for (const Line& line : lines) {
        Outcome outcome;
        // Set before the action, so line_number() names this line even when the run ends inside
        // it.
        line_number_ = line.number;
        try {
            outcome = line.action(*this);
        } catch (const InputError& e) {
            throw InputError(where(file, line.number) + ": " + e.what());
        }
        // A quit is a pass: the lines after it are never run.
        if (outcome.kind == Outcome::QUIT)
            return 0;
        if (outcome.kind == Outcome::FAILED) {
            failure_ = where(file, line.number) + ": " + outcome.message;
            std::fprintf(stderr, "%s\n", failure_.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace scenario
