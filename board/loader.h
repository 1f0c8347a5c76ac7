// Places ELF images and raw files in the board's memory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace board {

struct LoadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct ExtraFile {
    std::string path;
    std::uint32_t address;
};

using Symbols = std::map<std::string, std::uint32_t>;
using MemoryWriter = std::function<bool(std::uint32_t address, const void* data, std::size_t size)>;

// One stretch of the board's memory that a segment may be loaded into.
struct MemoryRegion {
    std::uint32_t base;
    std::uint32_t size;
};
using MemoryMap = std::vector<MemoryRegion>;

// Memory no image may load over (the ROM monitor), with its name for the message.
struct ReservedRegion {
    MemoryRegion region;
    std::string name;
};

// Where an image may go: every segment whole inside one region of `memory`, over no
// reserved region and no other segment of the image, and its entry inside a segment.
struct LoadRules {
    MemoryMap memory;
    std::vector<ReservedRegion> reserved;
};

// What an image placed: its symbols (none for a raw file), its entry (bit 0 set for a
// Thumb entry) and its segments.
struct LoadedImage {
    Symbols symbols;
    std::uint32_t entry = 0;
    std::vector<MemoryRegion> segments;
};

// A raw file of code and data, placed at `address` and started at `entry`.
struct BinaryImage {
    std::string path;
    std::uint32_t address = 0;
    std::uint32_t entry = 0;
};
// The largest image or raw file the loader reads (64 MB); a larger one, a directory or a
// device is refused with a LoadError before it is read.
constexpr std::size_t MAX_IMAGE_BYTES = std::size_t { 64 } << 20;

// Copies every loadable segment of the ELF file, zero-fills what its memory size has
// beyond its file size (.bss), and returns the function and object symbols. Every
// segment and the entry are checked against the file and `rules` before anything is
// written: nothing is placed from an image that breaks a rule.
LoadedImage load_image(const std::string& path, const MemoryWriter& write, const LoadRules& rules);
Symbols load_elf(const std::string& path, const MemoryWriter& write, const MemoryMap& memory);
// The same checks and placement for a raw file as one segment.
LoadedImage load_binary(const BinaryImage& image, const MemoryWriter& write, const LoadRules& rules);
// The symbols of an ELF file, without placing anything.
Symbols elf_symbols(const std::string& path);
// Copies a whole file to the address.
void load_raw(const ExtraFile& file, const MemoryWriter& write);

} // namespace board
