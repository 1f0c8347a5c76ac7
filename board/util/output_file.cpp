/*
 * Wraps a stdio file and gathers its errors, so that callers need not check each write. Writing
 * and flushing do nothing without an open file and hand failures to fail(). close() then gives the
 * verdict on everything since open().
 */
#include "output_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace board {

OutputFile::~OutputFile()
{
    close();
}

bool OutputFile::open(const std::string& path)
{
    close();
    path_ = path;
    error_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_)
        fail(errno);
    return file_ != nullptr;
}

void OutputFile::fail(int error)
{
    // Only the first failure is kept. An errno of 0 becomes EIO, since 0 in error_ means no
    // failure.
    if (error_ == 0)
        error_ = error != 0 ? error : EIO;
}

void OutputFile::write(const std::string& text)
{
    if (file_ && std::fwrite(text.data(), 1, text.size(), file_) != text.size())
        fail(errno);
}

void OutputFile::put(char byte)
{
    if (file_ && std::fputc(static_cast<unsigned char>(byte), file_) == EOF)
        fail(errno);
}

void OutputFile::print(const char* format, ...)
{
    if (!file_)
        return;
    std::va_list args;
    va_start(args, format);
    if (std::vfprintf(file_, format, args) < 0)
        fail(errno);
    va_end(args);
}

void OutputFile::flush()
{
    if (file_ && std::fflush(file_) != 0)
        fail(errno);
}

bool OutputFile::close()
{
    if (file_) {
        flush();
        if (std::fclose(file_) != 0)
            fail(errno);
        // Cleared even when fclose fails, because the stream may not be used again either way.
        file_ = nullptr;
    }
    return error_ == 0;
}

std::string OutputFile::error() const
{
    return path_ + ": cannot be written: " + std::strerror(error_ != 0 ? error_ : EIO);
}

} // namespace board
