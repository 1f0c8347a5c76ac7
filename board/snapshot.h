// Snapshot files: the whole board's state (Board::save_state) behind a header that says
// what it is, so that a file of another format version or image, or one truncated or
// corrupt, is refused before the board is touched. The layout, every number little-endian:
//
//   offset  size  field
//        0     8  magic "S3CEV40S"
//        8     4  format version (SNAPSHOT_VERSION)
//       12     8  the image's identity (Board::image_identity)
//       20     8  the payload's size in bytes
//       28     8  the payload's FNV-1a 64 checksum
//       36     -  the payload: the board's state
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "board.h"

namespace board {

constexpr std::uint32_t SNAPSHOT_VERSION = 1;
constexpr std::size_t SNAPSHOT_HEADER_BYTES = 36;
// The largest snapshot read: far above the board's memory, which is most of one.
constexpr std::size_t MAX_SNAPSHOT_BYTES = std::size_t { 64 } << 20;

// A snapshot that cannot be written, read or used; the message names the file and says
// what is wrong with it.
struct SnapshotError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The board's state as a snapshot file's bytes.
std::vector<std::uint8_t> snapshot_bytes(const Board& board);
// Loads the snapshot's state into the board, which is left as it was when it is refused
// (SnapshotError, with `name` in front of its message).
void load_snapshot_bytes(Board& board, const std::vector<std::uint8_t>& bytes, const std::string& name);

void save_snapshot(const Board& board, const std::string& path);
// Whether a snapshot can be written to `path`, checked before a run that saves at its end
// (SnapshotError naming it when it cannot).
void check_snapshot_writable(const std::string& path);
void load_snapshot(Board& board, const std::string& path);

} // namespace board
