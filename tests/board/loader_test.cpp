// The ELF loader against images that lie about their segments: every size is checked
// against the file and the board's memory before anything is allocated or written; and
// on a small file with a symbol table, what it places and the symbols it returns, and the
// clear error it gives for broken headers and symbol tables.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include "board/board.h"
#include "board/loader.h"
#include "elf_image.h"
#include "files.h"

namespace {

// Each entry is a base and a size. The address space between the two ranges belongs to neither,
// which the "between ROM and SDRAM" row below relies on.
const board::MemoryMap MEMORY = { { board::Board::ROM_BASE, board::Board::ROM_SIZE },
    { board::Board::RAM_BASE, board::Board::RAM_SIZE } };

// What one load did. Writes are keyed by their start address, so a second write to the same
// address would replace the first. An empty error means that no LoadError was thrown.
struct Loaded {
    std::map<std::uint32_t, std::vector<std::uint8_t>> writes;
    std::string error;
};

// Puts the image in a temporary file, loads it against MEMORY and records the outcome. Only
// LoadError becomes a result; an exception of another type leaves the function and fails the test
// that called it.
Loaded load(const std::vector<std::uint8_t>& image)
{
    std::string path = test::temp_file("loader_test.elf");
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the loader opens the path.
    std::ofstream(path, std::ios::binary) << test::as_string(image);
    Loaded loaded;
    // Accepts every address and size, so a refusal has to come from the loader's own checks and
    // not from the writer. The bytes are copied, so the result does not depend on how long the
    // loader keeps its buffer.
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
    // Segment type, address, file bytes and size in memory: four bytes come from the file and the
    // other four must be zeros.
    test::ElfSegment code { 1, 0x0c100000, { 1, 2, 3, 4 }, 8 };
    test::ElfSegment ignored { 4, 0x0c200000, { 9, 9 } }; // PT_NOTE: not loaded
    Loaded loaded = load(test::elf_image({ code, ignored }));
    ASSERT_EQ(loaded.error, "");
    // The whole map is compared, so file bytes and zero fill must arrive as one write of eight
    // bytes. A separate write of zeros at 0x0c100004 would add a second key and fail.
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
    // The sizes sit close to the limits. At 0x0c7ffffc the four file bytes end at 0x0c7fffff, and
    // only the memory size of 8 carries the segment past SDRAM. 0xfffffff0 + 0x100 is 0xf0 in 32
    // bits, so an end computed that way would look like a low address. The last two rows give a
    // file size or offset that the file does not have.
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
        // Looks for a part of the message, because the loader puts the path in front and some rows
        // leave out the segment's number and address.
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
    // The only segment is of type 4, which the loader skips, so nothing is left to load.
    EXPECT_NE(load(test::elf_image({ { 4, 0x0c100000, { 1 } } })).error.find("has no loadable segment"),
        std::string::npos);
}

// The rules of what an image may be, one row each: the message, and nothing written from
// an image that breaks one (its good segments neither).
TEST(Loader, EachRuleOfWhereAnImageMayGoRefusesTheWholeImage)
{
    // The second member lists reserved ranges, each a base and a size with the name that the error
    // quotes. Size 0x100 reserves 0x00 to 0xff, so 0x100 is the first address an image may use.
    const board::LoadRules rules { MEMORY, { { { 0x0, 0x100 }, "the ROM monitor" } } };
    const std::vector<std::uint8_t> code(16, 0xaa);
    struct Case {
        const char* what;
        std::vector<test::ElfSegment> segments;
        std::uint32_t entry;
        const char* message; // empty: it loads
    };
    // Ranges run up to but not including their end. 32 bytes at 0x0c100000 stop at 0x0c10001f, so
    // entry 0x0c100020 is outside; segments at 0x100 and 0x110 of 16 bytes touch without
    // overlapping. Sizes are those in memory: 0x100 bytes reach 0x0c1000ff, over the segment at
    // 0x0c100080, although the file holds only 16.
    const Case cases[] = {
        { "no loadable segment", { { 4, 0x0c100000, code } }, 0x0c100000, "has no loadable segment" },
        { "an entry in no segment", { { 1, 0x0c100000, code } }, 0x0c200000,
            "its entry point 0x0c200000 is in no loaded segment" },
        { "an entry just past the segment", { { 1, 0x0c100000, code, 32 } }, 0x0c100020,
            "its entry point 0x0c100020 is in no loaded segment" },
        { "overlapping segments", { { 1, 0x0c100000, code }, { 1, 0x0c10000c, code } }, 0x0c100000,
            "segment 1 at 0x0c10000c (16 bytes) overlaps segment 0 at 0x0c100000 (16 bytes)" },
        { "a segment's .bss over the next", { { 1, 0x0c100000, code, 0x100 }, { 1, 0x0c100080, code } },
            0x0c100000, "segment 1 at 0x0c100080 (16 bytes) overlaps segment 0 at 0x0c100000 (256 bytes)" },
        { "a segment over the monitor's vectors", { { 1, 0x0c100000, code }, { 1, 0x20, code } }, 0x0c100000,
            "segment 1 at 0x00000020 (16 bytes) overlaps the ROM monitor at 0x00000000-0x000000ff" },
        { "a segment outside the board's memory", { { 1, 0x0c100000, code }, { 1, 0x20000000, code } },
            0x0c100000, "segment 1 at 0x20000000 (16 bytes) is outside the board's memory" },
        { "an entry not at the first address", { { 1, 0x0c100000, code }, { 1, 0x0c100010, code } },
            0x0c100014, "" },
        { "a Thumb entry", { { 1, 0x0c100000, code } }, 0x0c100009, "" },
        { "adjacent segments, one in ROM above the monitor", { { 1, 0x100, code }, { 1, 0x110, code } },
            0x100, "" },
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> image = test::elf_image(c.segments);
        // Offset 24 is the entry point field of a 32-bit ELF header; it is set here so that each
        // row can choose its own entry.
        test::put_u32(image, 24, c.entry);
        std::string path = test::temp_file("rules.elf");
        std::ofstream(path, std::ios::binary) << test::as_string(image);
        std::size_t writes = 0;
        // The comma expression counts the call and then returns true, so the writer itself refuses
        // nothing.
        board::MemoryWriter write
            = [&writes](std::uint32_t, const void*, std::size_t) { return ++writes, true; };
        try {
            // A row with a message must not get past this call: the next check fails if it does. A
            // row without one must not throw, since the exact comparison in the handler would then
            // fail.
            board::LoadedImage loaded = board::load_image(path, write, rules);
            EXPECT_STREQ(c.message, "") << c.what << " loaded";
            // The entry comes back unchanged, with bit 0 still set for the Thumb row: 0x0c100009,
            // not 0x0c100008.
            EXPECT_EQ(loaded.entry, c.entry) << c.what;
            EXPECT_EQ(writes, c.segments.size()) << c.what;
        } catch (const board::LoadError& e) {
            EXPECT_EQ(std::string(e.what()), path + ": " + c.message) << c.what;
            // In several rows segment 0 is good and segment 1 is not. A count of zero shows that
            // all segments are checked before the first is written.
            EXPECT_EQ(writes, 0u) << c.what;
        }
    }
}

// A raw image is one segment of the file's size at its address, under the same rules.
TEST(Loader, ARawImageKeepsTheSameRules)
{
    const board::LoadRules rules { MEMORY, { { { 0x0, 0x100 }, "the ROM monitor" } } };
    struct Case {
        const char* what;
        std::size_t size;
        std::uint32_t address, entry;
        const char* message; // empty: it loads
    };
    // 16 bytes at 0xf8 run to 0x107, so the first eight fall on the monitor even though the entry,
    // 0x100, lies just above it. 16 bytes at 0x0c100000 end at 0x0c10000f, which makes 0x0c100010
    // the first entry outside.
    const Case cases[] = {
        { "an empty file", 0, 0x0c100000, 0x0c100000, "is empty: it has nothing to load" },
        { "past the end of SDRAM", 16, 0x0c7ffff8, 0x0c7ffff8,
            "the image at 0x0c7ffff8 (16 bytes) is outside the board's memory" },
        { "over the monitor", 16, 0xf8, 0x100,
            "the image at 0x000000f8 (16 bytes) overlaps the ROM monitor" },
        { "an entry past the file", 16, 0x0c100000, 0x0c100010,
            "its entry point 0x0c100010 is in no loaded segment" },
        { "an entry inside the file", 16, 0x0c100000, 0x0c10000c, "" },
    };
    for (const Case& c : cases) {
        std::string path = test::temp_file("raw.bin");
        std::ofstream(path, std::ios::binary) << std::string(c.size, 'x');
        std::map<std::uint32_t, std::size_t> writes;
        board::MemoryWriter write = [&writes](std::uint32_t address, const void*, std::size_t size) {
            writes[address] = size;
            return true;
        };
        try {
            board::LoadedImage loaded = board::load_binary({ path, c.address, c.entry }, write, rules);
            EXPECT_STREQ(c.message, "") << c.what << " loaded";
            EXPECT_EQ(loaded.entry, c.entry) << c.what;
            EXPECT_EQ(writes, (std::map<std::uint32_t, std::size_t> { { c.address, c.size } })) << c.what;
        } catch (const board::LoadError& e) {
            EXPECT_NE(std::string(e.what()).find(path + ": " + c.message), std::string::npos)
                << c.what << ": " << e.what();
            EXPECT_TRUE(writes.empty()) << c.what;
        }
    }
}

// A 32-bit ARM ELF with one loadable segment (4 bytes of code, 4 of .bss) at 0x1000 and a
// symbol table: a global function, a local object, a local and a global of one name, a
// mapping symbol ($a) and a section symbol.
struct ElfBuilder {
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x200, 0);

    // File offsets, spaced so that no part runs into the next: the program header ends at 0x54,
    // seven symbols of 16 bytes at 0x110, the 24 bytes of names at 0x138 and three section headers
    // of 40 bytes at 0x1b8, within the 0x200 bytes. There is room for one more symbol; a second
    // would overwrite the names.
    static constexpr std::uint32_t PHOFF = 52, SEGMENT = 0x80, SYMTAB = 0xa0, STRTAB = 0x120, SHOFF = 0x140;

    // Both setters copy in the host's byte order, which has to be little-endian to agree with the
    // header, and neither checks that the offset lies inside the buffer.
    void u16(std::size_t at, std::uint16_t v) { std::memcpy(&bytes[at], &v, 2); }
    void u32(std::size_t at, std::uint32_t v) { std::memcpy(&bytes[at], &v, 4); }

    ElfBuilder()
    {
        // After the magic come class 1 (32-bit), data 1 (little-endian) and version 1. The
        // "64-bit" case below changes the class, at byte 4.
        const std::uint8_t ident[] = { 0x7f, 'E', 'L', 'F', 1, 1, 1 };
        std::memcpy(bytes.data(), ident, sizeof ident);
        u16(16, 2); // executable
        u16(18, 40); // ARM
        u32(24, 0x1000); // entry: main
        u32(28, PHOFF);
        u32(32, SHOFF);
        // Program header size and count, then section header size and count.
        u16(42, 32);
        u16(44, 1);
        u16(46, 40);
        u16(48, 3); // null, .symtab, .strtab
        // The segment: PT_LOAD, offset, vaddr, paddr, filesz 4, memsz 8.
        u32(PHOFF, 1);
        u32(PHOFF + 4, SEGMENT);
        u32(PHOFF + 8, 0x1000);
        u32(PHOFF + 12, 0x1000);
        u32(PHOFF + 16, 4);
        u32(PHOFF + 20, 8);
        u32(SEGMENT, 0xe12fff1e); // bx lr
        // The symbols refer to names by offset in this string: main at 1, counter at 6, twice at
        // 14 and $a at 20. Changing a name shifts the offsets after it.
        const char names[] = "\0main\0counter\0twice\0$a\0";
        std::memcpy(&bytes[STRTAB], names, sizeof names);
        // The last argument holds the binding in its high four bits (0 local, 1 global) and the
        // type in its low four (1 object, 2 function, 3 section).
        symbol(1, 1, 0x1000, 0x12); // main: global function
        symbol(2, 6, 0x1004, 0x01); // counter: local object
        // The two symbols named twice have different values, so the result shows which one was
        // kept.
        symbol(3, 14, 0x1111, 0x02); // twice: local function...
        symbol(4, 14, 0x1000, 0x12); // ...and a global one, which wins
        symbol(5, 20, 0x1000, 0x00); // $a: mapping symbol
        symbol(6, 0, 0x1000, 0x03); // a section symbol
        // Seven entries: the six above and the null symbol at index 0, which is left as zeros.
        section(1, 2, SYMTAB, 7 * 16, 2); // .symtab, its names in section 2
        section(2, 3, STRTAB, sizeof names, 0);
    }
    // Fills the name, value and info of a 16-byte entry; its size and section index stay zero.
    void symbol(int index, std::uint32_t name, std::uint32_t value, std::uint8_t info)
    {
        std::size_t at = SYMTAB + 16 * index;
        u32(at, name);
        u32(at + 4, value);
        bytes[at + 12] = info;
    }
    // Overwrites the type, offset, size and link of a section header. The damage cases call it
    // again to replace the good .symtab header.
    void section(int index, std::uint32_t type, std::uint32_t offset, std::uint32_t size, std::uint32_t link)
    {
        std::size_t at = SHOFF + 40 * index;
        u32(at + 4, type);
        u32(at + 16, offset);
        u32(at + 20, size);
        u32(at + 24, link);
    }
    // Writes whatever bytes holds at the time, so a cleared buffer gives an empty file.
    std::string write(const std::string& name) const
    {
        std::string path = test::temp_file(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path;
    }
};

// Memory from 0x1000 to 0x2000, initially 0xaa.
struct Memory {
    // The fill is not zero, so cleared .bss can be told from memory that was never written.
    std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(0x1000, 0xaa);
    // The writer keeps a pointer to this object, which must outlive it.
    board::MemoryWriter writer()
    {
        return [this](std::uint32_t address, const void* data, std::size_t size) {
            // The lower bound is tested first, because the subtraction would wrap for a smaller
            // address. Eight bytes at 0x1ffc give 0xffc + 8 = 0x1004, more than 0x1000, and are
            // refused.
            if (address < 0x1000 || address - 0x1000 + size > bytes.size())
                return false;
            std::memcpy(&bytes[address - 0x1000], data, size);
            return true;
        };
    }
};

// The same range that Memory backs; the two must change together.
const board::MemoryMap SMALL_MEMORY = { { 0x1000, 0x1000 } };

TEST(ElfLoader, PlacesTheSegmentClearsItsBssAndReturnsNamedSymbols)
{
    Memory memory;
    board::Symbols symbols = board::load_elf(ElfBuilder().write("good.elf"), memory.writer(), SMALL_MEMORY);
    // Nine bytes are compared: the code word 0xe12fff1e in little-endian order, four bytes of
    // cleared .bss, and one byte beyond the segment that must still be 0xaa.
    EXPECT_EQ(std::vector<std::uint8_t>(memory.bytes.begin(), memory.bytes.begin() + 9),
        (std::vector<std::uint8_t> { 0x1e, 0xff, 0x2f, 0xe1, 0, 0, 0, 0, 0xaa }));
    // The mapping symbol and the section symbol are left out, and twice has the global's 0x1000,
    // not the local's 0x1111.
    EXPECT_EQ(symbols, (board::Symbols { { "main", 0x1000 }, { "counter", 0x1004 }, { "twice", 0x1000 } }));
}

TEST(ElfLoader, BrokenHeadersAndSymbolTablesAreRefusedWithWhatIsWrong)
{
    const struct {
        const char* name;
        // Applied to a freshly built good image before it is written, so each case has just one
        // thing wrong.
        std::function<void(ElfBuilder&)> damage;
        const char* error;
    } cases[] = {
        { "empty", [](ElfBuilder& e) { e.bytes.clear(); }, "is not an ELF file" },
        { "64-bit", [](ElfBuilder& e) { e.bytes[4] = 2; }, "is not a 32-bit ARM ELF file" },
        { "headers-past-end", [](ElfBuilder& e) { e.u32(28, 0x1f0); },
            "is cut short (a header reaches past its end)" },
        { "symtab-past-end", [](ElfBuilder& e) { e.section(1, 2, 0x1f0, 0x100, 2); },
            "has a symbol table outside the file" },
        { "symtab-bad-link", [](ElfBuilder& e) { e.section(1, 2, ElfBuilder::SYMTAB, 16, 9); },
            "has a symbol table outside the file" },
    };
    // A program header at 0x1f0 would need 32 bytes and end at 0x210, past the 0x200 of the file.
    // The last case names section 9 as its string table where only 0 to 2 exist, and gets the same
    // message as a table that lies outside the file.
    for (const auto& c : cases) {
        ElfBuilder elf;
        c.damage(elf);
        std::string path = elf.write(std::string(c.name) + ".elf");
        Memory memory;
        try {
            board::load_elf(path, memory.writer(), SMALL_MEMORY);
            ADD_FAILURE() << c.name << " loaded";
        } catch (const board::LoadError& e) {
            EXPECT_EQ(std::string(e.what()), path + ": " + c.error) << c.name;
        }
    }
}

TEST(ElfLoader, AMissingFileCannotBeOpened)
{
    Memory memory;
    EXPECT_THROW(board::load_elf(test::scratch_dir() + "no-such.elf", memory.writer(), SMALL_MEMORY),
        board::LoadError);
}

// Images and raw files are read with a bound: a directory or a device is refused before
// it is opened, a file over 64 MB before it is read (/dev/zero once grew until memory ran
// out); an image of exactly the bound is read, and refused only for what it holds.
TEST(ElfLoader, DirectoriesDevicesAndFilesOverTheBoundAreRefusedUnread)
{
    const std::string at_bound = test::temp_file("at_bound.elf"), over = test::temp_file("over.elf");
    std::ofstream(at_bound).close();
    std::ofstream(over).close();
    // truncate needs an existing file, hence the two empty ones above. It extends them with zeros,
    // so no 64 MB buffer is needed here, and the file at the bound fails as "not an ELF file" only
    // once its contents are looked at.
    ASSERT_EQ(::truncate(at_bound.c_str(), board::MAX_IMAGE_BYTES), 0);
    ASSERT_EQ(::truncate(over.c_str(), board::MAX_IMAGE_BYTES + 1), 0);
    const std::pair<std::string, std::string> cases[] = {
        { test::scratch_dir(), "is a directory, not an image" },
        { "/dev/zero", "is a device, not an image" },
        { "/dev/full", "is a device, not an image" },
        { over, "is larger than 64 MB" },
        { at_bound, "is not an ELF file" },
    };
    Memory memory;
    for (const auto& [path, error] : cases) {
        try {
            board::load_elf(path, memory.writer(), SMALL_MEMORY);
            ADD_FAILURE() << path << " loaded";
        } catch (const board::LoadError& e) {
            EXPECT_EQ(std::string(e.what()), path + ": " + error);
        }
        // A raw file needs no ELF header, so the file at the bound is not refused for its
        // contents. RAM_BASE lies outside the range Memory backs, so its writer returns false
        // there.
        EXPECT_THROW(board::load_raw({ path, board::Board::RAM_BASE }, memory.writer()), board::LoadError)
            << path;
    }
}

} // namespace
