// libFuzzer target: the ELF loader. Any file either loads inside the board's memory or
// is refused with a LoadError; nothing is written outside the memory map.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/board.h"
#include "board/loader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::string path = "/tmp/elf_loader_fuzz_" + std::to_string(getpid()) + ".elf";
    static const board::MemoryMap memory = { { board::Board::ROM_BASE, board::Board::ROM_SIZE },
        { board::Board::RAM_BASE, board::Board::RAM_SIZE } };
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        std::abort();
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    board::MemoryWriter write = [](std::uint32_t address, const void*, std::size_t length) {
        for (const board::MemoryRegion& r : memory) {
            if (address >= r.base && address - r.base + length <= r.size)
                return true;
        }
        std::abort(); // the loader must check before it writes
    };
    try {
        board::load_elf(path, write, memory);
    } catch (const board::LoadError&) {
    }
    return 0;
}
