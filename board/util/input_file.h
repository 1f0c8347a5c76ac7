// A file a run takes in whole (an image, a script, a recording), read with a bound on its
// size: a directory or a device is refused before it is opened, a regular file larger than
// the bound before it is read, and a pipe or FIFO is read up to the bound and no further.
#pragma once

#include <cstddef>
#include <string>

namespace board {

// Why a file could not be taken in: empty when it was. The text follows the path in a
// message: "is a directory", "is a device", "is larger than 16 MB",
// "cannot be read: No such file or directory".
using InputProblem = std::string;

// Reads the whole of `path` into `bytes` (replacing what it held) when it is a regular
// file, a pipe or a FIFO of at most `limit` bytes.
InputProblem read_input_file(const std::string& path, std::size_t limit, std::string& bytes);

// "64 MB" for a limit of 64 MiB; the form every message and the README give a limit in.
std::string megabytes(std::size_t limit);

} // namespace board
