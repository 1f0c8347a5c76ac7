/*
 * Writes the inputs a board receives to a file as script lines, with a wait line first whenever
 * board time has passed. The board's listener drives record(), finish() adds the last wait, and
 * both share wait_until(), which carries the latest time and clock rate forward.
 */
#include "recorder.h"

#include <cerrno>
#include <cmath>
#include <cstring>

#include "scenario.h"

namespace scenario {

std::string exact_seconds(board::Cycles cycles, std::uint32_t hz)
{
    const double seconds = static_cast<double>(cycles) / hz;
    char text[64] = "";
    // Digits are added until the text converts back to the same count: one cycle at 64 MHz is
    // 0.000000015625 s, and nine digits give 0.000000016, which already rounds back to 1.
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

Recorder::Recorder(board::Board& board, const std::string& path, const std::string& header)
    : board_(board)
    , last_(board.now())
    , last_hz_(board.mclk_hz())
{
    file_ = std::fopen(path.c_str(), "w");
    if (!file_)
        throw InputError(path + ": cannot be written: " + std::strerror(errno));
    std::fputs(header.c_str(), file_);
    std::fflush(file_);
    board_.add_input_listener([this](board::Cycles when, const std::string& line) { record(when, line); });
}

Recorder::~Recorder()
{
    if (file_)
        std::fclose(file_);
}

void Recorder::wait_until(board::Cycles when)
{
    if (when > last_)
        std::fprintf(file_, "wait %s\n", exact_seconds(when - last_, last_hz_).c_str());
    last_ = when;
    // Refreshed only after the wait is written, because the elapsed stretch began at the previous
    // rate.
    last_hz_ = board_.mclk_hz();
}

void Recorder::record(board::Cycles when, const std::string& line)
{
    if (!file_)
        return;
    wait_until(when);
    std::fprintf(file_, "%s\n", line.c_str());
    std::fflush(file_); // a run that is killed keeps what it recorded
}

void Recorder::finish()
{
    if (!file_)
        return;
    wait_until(board_.now());
    std::fclose(file_);
    file_ = nullptr;
}

} // namespace scenario
