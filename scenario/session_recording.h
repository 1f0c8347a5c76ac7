// The web page's session download: every input since the board started, as a script that
// replays it, to be had at any time while the recording goes on.
#pragma once

#include <string>

#include "board/board.h"
#include "board/util/output_file.h"
#include "recorder.h"

namespace scenario {

class SessionRecording {
public:
    // Records the inputs of `board` from its time now through the scratch file `path`; the
    // script starts with `header` (comment lines). It must live as long as the board
    // takes inputs.
    SessionRecording(board::Board& board, std::string path, const std::string& header);
    SessionRecording(const SessionRecording&) = delete;
    SessionRecording& operator=(const SessionRecording&) = delete;

    // The session so far, ending with a wait up to the board's time now; the recording
    // goes on from there, and the next call returns all of it. False, with `error` saying
    // why, when the scratch file lost part of it (then no script is given, ever after: a
    // script with a gap would replay another session).
    bool script(std::string& script, std::string& error);

private:
    std::string path_;
    board::OutputFile file_;
    Recorder recorder_; // one for the board's life: the board keeps calling it
    std::string script_; // the recording up to the last call
    std::string error_; // the first failure of the scratch file
};

} // namespace scenario
