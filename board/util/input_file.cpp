#include "input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace board {

namespace {

// What kind of file `mode` is, when it is not one a run reads.
InputProblem refused_kind(mode_t mode)
{
    if (S_ISDIR(mode))
        return "is a directory";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "is a device";
    if (S_ISSOCK(mode))
        return "is a socket";
    return {};
}

InputProblem with_reason(const char* what, int error)
{
    return std::string(what) + ": " + std::strerror(error);
}

InputProblem too_large(std::size_t limit)
{
    return "is larger than " + megabytes(limit);
}

// Reads from `fd` until its end; at most `limit` bytes are kept, one more says it is too
// large.
InputProblem read_all(int fd, std::size_t limit, std::string& bytes)
{
    constexpr std::size_t CHUNK = 1 << 16;
    bytes.clear();
    for (;;) {
        const std::size_t used = bytes.size();
        bytes.resize(used + CHUNK);
        const ssize_t got = ::read(fd, &bytes[used], CHUNK);
        if (got < 0 && errno == EINTR) {
            bytes.resize(used);
            continue;
        }
        if (got < 0) {
            const int error = errno;
            bytes.clear();
            return with_reason("cannot be read", error);
        }
        bytes.resize(used + static_cast<std::size_t>(got));
        if (bytes.size() > limit) {
            bytes.clear();
            return too_large(limit);
        }
        if (got == 0)
            return {};
    }
}

} // namespace

std::string megabytes(std::size_t limit)
{
    return std::to_string(limit >> 20) + " MB";
}

InputProblem read_input_file(const std::string& path, std::size_t limit, std::string& bytes)
{
    // Looked at before it is opened: opening a device may do something of its own.
    struct stat before { };
    if (::stat(path.c_str(), &before) != 0)
        return with_reason("cannot be read", errno);
    if (InputProblem kind = refused_kind(before.st_mode); !kind.empty())
        return kind;
    if (S_ISREG(before.st_mode) && static_cast<std::uint64_t>(before.st_size) > limit)
        return too_large(limit);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return with_reason("cannot be read", errno);
    // The path may name another file by now.
    struct stat opened { };
    InputProblem problem
        = ::fstat(fd, &opened) != 0 ? with_reason("cannot be read", errno) : refused_kind(opened.st_mode);
    if (problem.empty())
        problem = read_all(fd, limit, bytes);
    ::close(fd);
    return problem;
}

} // namespace board
