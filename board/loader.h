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

// The largest image or raw file the loader reads (64 MB); a larger one, a directory or a
// device is refused with a LoadError before it is read.
constexpr std::size_t MAX_IMAGE_BYTES = std::size_t { 64 } << 20;

// Copies every loadable segment of the ELF file, zero-fills what its memory size has
// beyond its file size (.bss), and returns the function and object symbols. Each
// segment's sizes are checked against the file and `memory` before anything is read
// or allocated: it must lie whole inside one region.
Symbols load_elf(const std::string& path, const MemoryWriter& write, const MemoryMap& memory);
// Copies a whole file to the address.
void load_raw(const ExtraFile& file, const MemoryWriter& write);

} // namespace board
