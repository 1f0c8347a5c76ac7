// The web page's session download: a recorder on a scratch file that is closed, read
// back and opened again for each download.
#include "session_recording.h"

#include "scenario.h"

namespace scenario {

namespace {

board::OutputFile& opened(board::OutputFile& file, const std::string& path)
{
    file.open(path);
    return file;
}

} // namespace

SessionRecording::SessionRecording(board::Board& board, std::string path, const std::string& header)
    : path_(std::move(path))
    , recorder_(board, opened(file_, path_), header)
{
}

bool SessionRecording::script(std::string& script, std::string& error)
{
    if (error_.empty()) {
        recorder_.finish();
        if (!file_.close())
            error_ = file_.error();
        else if (board::InputProblem problem = read_file(path_, script_); !problem.empty())
            error_ = path_ + ": " + problem;
        if (!file_.open(path_) && error_.empty())
            error_ = file_.error();
        recorder_.go_on_in(file_);
    }
    error = error_;
    if (!error_.empty())
        return false;
    script = script_;
    return true;
}

} // namespace scenario
