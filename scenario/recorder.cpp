// --record: each input a line of the script, after a wait exact to the clock cycle.
#include "recorder.h"

#include <cmath>
#include <cstdio>

namespace scenario {

std::string exact_seconds(board::Cycles cycles, std::uint32_t hz)
{
    const double seconds = static_cast<double>(cycles) / hz;
    char text[64] = "";
    for (int digits = 9; digits <= 15; ++digits) {
        std::snprintf(text, sizeof text, "%.*f", digits, seconds);
        if (static_cast<board::Cycles>(std::llround(std::stod(text) * hz)) == cycles)
            break;
    }
    std::string out = text;
    while (out.back() == '0')
        out.pop_back();
    if (out.back() == '.')
        out.pop_back();
    return out + "s";
}

Recorder::Recorder(board::Board& board, board::OutputFile& file, const std::string& header)
    : board_(board)
    , file_(&file)
    , last_(board.now())
    , last_hz_(board.mclk_hz())
{
    file_->write(header);
    file_->flush();
    board_.add_input_listener([this](board::Cycles when, const std::string& line) { record(when, line); });
}

void Recorder::wait_until(board::Cycles when)
{
    if (when > last_)
        file_->print("wait %s\n", exact_seconds(when - last_, last_hz_).c_str());
    last_ = when;
    last_hz_ = board_.mclk_hz();
}

void Recorder::record(board::Cycles when, const std::string& line)
{
    if (!file_)
        return;
    wait_until(when);
    file_->write(line + "\n");
    last_ = board_.now(); // a state loaded moves the clock to its own time
    file_->flush(); // a run that is killed keeps what it recorded
}

void Recorder::finish()
{
    if (!file_)
        return;
    wait_until(board_.now());
    file_->flush();
    file_ = nullptr;
}

void Recorder::go_on_in(board::OutputFile& file)
{
    file_ = &file;
    last_ = board_.now();
    last_hz_ = board_.mclk_hz();
}

} // namespace scenario
