// --record: every input that enters the board, as a scenario script that replays it. Each
// input is a line of its own (Board::input describes it as the command that replays it),
// with a `wait` for the virtual time since the one before, exact to the clock cycle.
#pragma once

#include <cstdio>
#include <string>

#include "board/board.h"

namespace scenario {

class Recorder {
public:
    // Starts the script with `header` (comment lines); throws InputError when the file
    // cannot be written.
    Recorder(board::Board& board, const std::string& path, const std::string& header);
    ~Recorder();
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Ends the script with a wait up to the board's time now, so a replay ends on the same
    // screen, and closes the file.
    void finish();

private:
    void record(board::Cycles when, const std::string& line);
    void wait_until(board::Cycles when);

    board::Board& board_;
    std::FILE* file_ = nullptr;
    board::Cycles last_ = 0;
    std::uint32_t last_hz_ = 0; // the clock rate a replayed wait is converted at
};

// The shortest seconds text (at least nanoseconds) that converts back to exactly `cycles`
// at `hz`.
std::string exact_seconds(board::Cycles cycles, std::uint32_t hz);

} // namespace scenario
