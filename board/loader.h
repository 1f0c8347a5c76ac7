// Places ELF images and raw files in the board's memory.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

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

// Copies every loadable segment of the ELF file, zero-fills what its memory size has
// beyond its file size (.bss), and returns the function and object symbols.
Symbols load_elf(const std::string& path, const MemoryWriter& write);
// Copies a whole file to the address.
void load_raw(const ExtraFile& file, const MemoryWriter& write);

} // namespace board
