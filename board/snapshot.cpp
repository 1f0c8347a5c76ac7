// Snapshot files: the header written and checked, the payload's checksum, and the file
// written whole or not at all.
#include "snapshot.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "board/util/fnv1a.h"
#include "board/util/input_file.h"
#include "board/util/output_file.h"

namespace board {

namespace {

// An array of eight characters without a closing NUL, so sizeof MAGIC is exactly the 8 bytes of
// the file's field.
constexpr char MAGIC[8] = { 'S', '3', 'C', 'E', 'V', '4', '0', 'S' };

// Filled field by field and not copied to or from the file as a whole: the compiler may pad after
// `version`, while the file has `image` at offset 12.
struct Header {
    std::uint32_t version;
    std::uint64_t image;
    std::uint64_t payload_size;
    std::uint64_t checksum;
};

// Appends the value's bytes in the host's order, so the little-endian layout relies on a
// little-endian host. The argument's type sets the field's width.
template <typename T> void put(std::vector<std::uint8_t>& out, T value)
{
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof value);
}

// Checks no bounds: the caller must know that the value lies within the bytes. It is copied out
// because an offset such as 12 is not aligned for a 64-bit read.
template <typename T> T get(const std::vector<std::uint8_t>& bytes, std::size_t at)
{
    T value;
    std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

std::string hex(std::uint64_t value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// The header, or why the bytes are no snapshot of this format for this image.
Header checked_header(const std::vector<std::uint8_t>& bytes, std::uint64_t image)
{
    // The size is tested first so that memcmp does not read past the end of a file shorter than 8
    // bytes; an empty file is refused here too.
    if (bytes.size() < sizeof MAGIC || std::memcmp(bytes.data(), MAGIC, sizeof MAGIC) != 0)
        throw SnapshotError("is not a snapshot of the S3CEV40 board (no \"S3CEV40S\" at its start)");
    if (bytes.size() < SNAPSHOT_HEADER_BYTES)
        throw SnapshotError("is truncated: " + std::to_string(bytes.size()) + " bytes, shorter than the "
            + std::to_string(SNAPSHOT_HEADER_BYTES) + "-byte header");
    const Header header { get<std::uint32_t>(bytes, 8), get<std::uint64_t>(bytes, 12),
        get<std::uint64_t>(bytes, 20), get<std::uint64_t>(bytes, 28) };
    if (header.version != SNAPSHOT_VERSION)
        throw SnapshotError("is a snapshot of format version " + std::to_string(header.version)
            + "; this build reads version " + std::to_string(SNAPSHOT_VERSION));
    if (header.image != image)
        throw SnapshotError("is a snapshot of another firmware image (identity " + hex(header.image)
            + ", this image's is " + hex(image) + ")");
    // Cannot wrap, as the size is at least 36 by now. A 100-byte file gives 64: a header that says
    // 80 is then "truncated", one that says 50 "corrupt".
    const std::size_t payload = bytes.size() - SNAPSHOT_HEADER_BYTES;
    if (header.payload_size != payload)
        throw SnapshotError(std::string(header.payload_size > payload ? "is truncated" : "is corrupt")
            + ": its state should be " + std::to_string(header.payload_size) + " bytes, the file holds "
            + std::to_string(payload));
    if (fnv1a(bytes.data() + SNAPSHOT_HEADER_BYTES, payload) != header.checksum)
        throw SnapshotError("is corrupt: its state does not match its checksum");
    return header;
}

} // namespace

std::vector<std::uint8_t> snapshot_bytes(const Board& board)
{
    StateWriter state;
    board.save_state(state);
    const std::vector<std::uint8_t>& payload = state.data();
    std::vector<std::uint8_t> bytes(MAGIC, MAGIC + sizeof MAGIC);
    bytes.reserve(SNAPSHOT_HEADER_BYTES + payload.size());
    put(bytes, SNAPSHOT_VERSION);
    put(bytes, board.image_identity());
    put(bytes, static_cast<std::uint64_t>(payload.size()));
    put(bytes, fnv1a(payload.data(), payload.size()));
    bytes.insert(bytes.end(), payload.begin(), payload.end());
    return bytes;
}

void load_snapshot_bytes(Board& board, const std::vector<std::uint8_t>& bytes, const std::string& name)
{
    try {
        // Called for what it throws; the header it returns is not needed. It must come before the
        // next line, where fewer than 36 bytes would make the subtraction wrap.
        checked_header(bytes, board.image_identity());
        StateReader state(bytes.data() + SNAPSHOT_HEADER_BYTES, bytes.size() - SNAPSHOT_HEADER_BYTES);
        board.load_state(state);
    } catch (const std::runtime_error& e) { // SnapshotError, StateError
        throw SnapshotError(name + ": " + e.what());
    }
}

// Written beside the file and renamed over it, so that a save that fails leaves the
// file that was there.
void save_snapshot(const Board& board, const std::string& path)
{
    std::vector<std::uint8_t> bytes;
    try {
        // Built before the part file is opened, so a StateError here leaves the disk as it was.
        bytes = snapshot_bytes(board);
    } catch (const StateError& e) {
        throw SnapshotError(path + ": " + e.what());
    }
    const std::string part = path + ".part";
    OutputFile file;
    if (file.open(part)) {
        file.write(std::string(bytes.begin(), bytes.end()));
        // Closed before the rename, because buffered bytes may fail to be written only then; the
        // && keeps an incomplete file from replacing the old one.
        if (file.close() && std::rename(part.c_str(), path.c_str()) == 0)
            return;
    }
    // Taken before std::remove can change errno. When the file itself did not fail, the rename
    // did, and errno holds its reason.
    const int error = file.failed() ? 0 : errno;
    std::remove(part.c_str());
    if (error != 0)
        throw SnapshotError(path + ": cannot be written: " + std::strerror(error));
    // The failure as the file saw it, named by the snapshot's own path.
    throw SnapshotError(path + file.error().substr(part.size()));
}

// Tries the part file that save_snapshot would write, not `path` itself, so a snapshot already
// there is not emptied. The rename is not tried.
void check_snapshot_writable(const std::string& path)
{
    const std::string part = path + ".part";
    OutputFile file;
    const bool opened = file.open(part) && file.close();
    std::remove(part.c_str());
    if (!opened)
        throw SnapshotError(path + file.error().substr(part.size()));
}

void load_snapshot(Board& board, const std::string& path)
{
    std::string text;
    if (InputProblem problem = read_input_file(path, MAX_SNAPSHOT_BYTES, text); !problem.empty())
        throw SnapshotError(path + ": " + problem);
    load_snapshot_bytes(board, std::vector<std::uint8_t>(text.begin(), text.end()), path);
}

} // namespace board
