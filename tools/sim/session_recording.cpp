/*
 * Records a board's inputs through a file and returns the accumulated script as text.
 */
#include "session_recording.h"

#include <cstdio>

namespace scenario {

namespace {

std::string read_file(const std::string& path)
{
    std::string text;
    if (std::FILE* file = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

// Lets the constructor's initializer list open the file before the recorder is built on it.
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

const std::string& SessionRecording::script()
{
    // The recorder must finish and the file be closed before reading, so the text includes the
    // closing wait and buffered output.
    recorder_.finish();
    file_.close();
    script_ += read_file(path_);
    file_.open(path_);
    recorder_.go_on_in(file_);
    return script_;
}

} // namespace scenario
