// The ELF loader against images that lie about their segments: every size is checked
// against the file and the board's memory before anything is allocated or written.
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "board/board.h"
#include "board/loader.h"
#include "elf_image.h"

namespace {

// Builds small ELF images in memory, saves each to a temporary file and runs board::load_elf on it
// with a writer that records bytes instead of storing them in a board. The tests then compare two
// results: the recorded writes and the text of the error, if one was thrown. A refused segment
// must leave the record empty, so a check made after a write would show up. This table gives the
// loader the base and size of ROM and SDRAM, the only ranges it may fill.
const board::MemoryMap MEMORY = { { board::Board::ROM_BASE, board::Board::ROM_SIZE },
    { board::Board::RAM_BASE, board::Board::RAM_SIZE } };

struct Loaded {
    std::map<std::uint32_t, std::vector<std::uint8_t>> writes;
    std::string error;
};

Loaded load(const std::vector<std::uint8_t>& image)
{
    // The process id keeps test processes running side by side from overwriting each other's
    // image.
    std::string path = ::testing::TempDir() + "loader_test_" + std::to_string(getpid()) + ".elf";
    // The unnamed stream is closed at the end of this statement, so the whole image is on disk
    // before load_elf opens it.
    std::ofstream(path, std::ios::binary) << test::as_string(image);
    Loaded loaded;
    // Keeps a copy of the bytes under their start address. It accepts any address, so a refusal
    // can only come from the loader's own checks.
    board::MemoryWriter write = [&](std::uint32_t address, const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        loaded.writes[address].assign(bytes, bytes + size);
        return true;
    };
    try {
        board::load_elf(path, write, MEMORY);
    } catch (const board::LoadError& e) {
        loaded.error = e.what();
    }
    std::remove(path.c_str());
    return loaded;
}

TEST(Loader, CopiesSegmentsAndZeroFillsTheirMemoryBeyondTheFile)
{
    test::ElfSegment code { 1, 0x0c100000, { 1, 2, 3, 4 }, 8 };
    test::ElfSegment ignored { 4, 0x0c200000, { 9, 9 } }; // PT_NOTE: not loaded
    Loaded loaded = load(test::elf_image({ code, ignored }));
    ASSERT_EQ(loaded.error, "");
    // One entry of eight bytes: the four zeros must arrive in the same write as the data. A
    // separate fill at 0x0c100004 would add a second entry and fail.
    const std::map<std::uint32_t, std::vector<std::uint8_t>> expected
        = { { 0x0c100000, { 1, 2, 3, 4, 0, 0, 0, 0 } } };
    EXPECT_EQ(loaded.writes, expected);
}

TEST(Loader, RefusesSegmentsThatTheFileOrTheBoardCannotHold)
{
    struct Case {
        const char* what;
        test::ElfSegment segment;
        const char* message;
    };
    // Each segment is meant to break one rule. At 0x0c7ffffc the four file bytes fit but the eight
    // of memory do not; 0xfffffff0 + 0x100 wraps to 0xf0 in 32 bits, so a plain comparison of end
    // addresses could miss it.
    const Case cases[] = {
        { "more file bytes than memory", { 1, 0x0c100000, std::vector<std::uint8_t>(64, 0xaa), 16 },
            "segment 0 has 64 bytes in the file but only 16 in memory" },
        { "4 GB of memory", { 1, 0x0c100000, { 1 }, 0xffffffff },
            "segment 0 at 0x0c100000 (4294967295 bytes) is outside the board's memory" },
        { "between ROM and SDRAM", { 1, 0x01000000, { 1, 2 } }, "is outside the board's memory" },
        { "running past the end of SDRAM", { 1, 0x0c7ffffc, { 1, 2, 3, 4 }, 8 },
            "segment 0 at 0x0c7ffffc (8 bytes) is outside the board's memory" },
        { "wrapping past 4 GB", { 1, 0xfffffff0, { 1 }, 0x100 }, "is outside the board's memory" },
        { "file bytes beyond the end of the file", { 1, 0x0c100000, { 1, 2 }, 0x2000, 0x1000 },
            "segment 0 is cut short" },
        { "an offset beyond the end of the file", { 1, 0x0c100000, { 1, 2 }, 0, 0, 0x7fffffff },
            "segment 0 is cut short" },
    };
    for (const Case& c : cases) {
        Loaded loaded = load(test::elf_image({ c.segment }));
        EXPECT_NE(loaded.error.find(c.message), std::string::npos) << c.what << ": " << loaded.error;
        EXPECT_TRUE(loaded.writes.empty()) << c.what;
    }
}

TEST(Loader, RefusesFilesThatAreNotArmImages)
{
    EXPECT_NE(load({ 'n', 'o', 't' }).error.find("is not an ELF file"), std::string::npos);
    EXPECT_NE(
        load(test::elf_image({ { 1, 0x0c100000, { 1 } } }, 62)).error.find("is not a 32-bit ARM ELF file"),
        std::string::npos);
    EXPECT_NE(load(test::elf_image({ { 4, 0x0c100000, { 1 } } })).error.find("has no loadable segment"),
        std::string::npos);
}

} // namespace
