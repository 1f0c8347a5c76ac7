// --record: every input that enters the board, as a scenario script that replays it. Each
// input is a line of its own (Board::input describes it as the command that replays it),
// with a `wait` for the virtual time since the one before, exact to the clock cycle.
#pragma once

#include <string>

#include "board/board.h"
#include "board/util/output_file.h"

namespace scenario {

// The board cannot drop an input listener: a recorder must live as long as the board it
// records takes inputs.
class Recorder {
public:
    // Starts the script in `file` (its owner opens, closes and checks it) with `header`
    // (comment lines).
    Recorder(board::Board& board, board::OutputFile& file, const std::string& header);
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    // Ends the script with a wait up to the board's time now, so a replay ends on the same
    // screen; nothing is recorded after it until go_on_in.
    void finish();
    // After finish: records from the board's time now on into `file`, as a script that
    // follows the finished one.
    void go_on_in(board::OutputFile& file);

private:
    void record(board::Cycles when, const std::string& line);
    void wait_until(board::Cycles when);

    board::Board& board_;
    board::OutputFile* file_; // nullptr once finished
    board::Cycles last_ = 0;
    std::uint32_t last_hz_ = 0; // the clock rate a replayed wait is converted at
};

// The shortest seconds text (at least nanoseconds) that converts back to exactly `cycles`
// at `hz`.
std::string exact_seconds(board::Cycles cycles, std::uint32_t hz);

} // namespace scenario
