// A file a run writes as it goes (a serial log, a trace, a profile, a recording). It keeps
// the reason of the first open, write, flush or close that failed, so that the run can end
// with that error instead of losing what it wrote without a word.
#pragma once

#include <cstdio>
#include <string>

namespace board {

class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates or empties `path`; false (and error() says why) when it cannot be opened.
    bool open(const std::string& path);
    bool is_open() const { return file_ != nullptr; }

    void write(const std::string& text);
    void put(char byte);
    __attribute__((format(printf, 2, 3))) void print(const char* format, ...);
    // Hands what is buffered to the system now, so that a run that is killed keeps it.
    void flush();
    // Closes the file; false when it or anything since the open failed.
    bool close();

    bool failed() const { return error_ != 0; }
    // "PATH: cannot be written: REASON", for the first failure.
    std::string error() const;

private:
    void fail(int error);

    std::string path_;
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

} // namespace board
