// A small reader of 32-bit little-endian ARM ELF files: the program headers for what to
// load, the symbol table for names. It reads only what the loader needs, checks every
// offset against the file's size, and builds the same way on every host (the web build
// has no libelf).
#include "loader.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "board/util/input_file.h"

namespace board {

namespace {

constexpr std::uint16_t EM_ARM = 40;
constexpr std::uint32_t PT_LOAD = 1, SHT_SYMTAB = 2;
constexpr std::uint8_t STB_LOCAL = 0, STT_NOTYPE = 0, STT_OBJECT = 1, STT_FUNC = 2;
// Sizes of the 32-bit ELF layouts. PHDR_SIZE and SHDR_SIZE serve only as minimums, since the
// header walks step by the entry size the file gives; symbols are stepped through at exactly
// SYM_SIZE.
constexpr std::size_t EHDR_SIZE = 52, PHDR_SIZE = 32, SHDR_SIZE = 40, SYM_SIZE = 16;

// Throws instead of returning, so the code after a failed check may rely on that check having
// held.
[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw LoadError(path + ": " + what);
}

// The file's bytes, read field by field with bounds checks.
class ElfImage {
public:
    ElfImage(std::string path, std::vector<std::uint8_t> bytes)
        : path_(std::move(path))
        , bytes_(std::move(bytes))
    {
    }

    // Compares with what is left after `offset` instead of adding, so a huge size cannot wrap
    // round. In a 100-byte file, offset 96 allows size 4 but not 5, and offset 100 allows only
    // size 0.
    bool contains(std::uint64_t offset, std::uint64_t size) const
    {
        return offset <= bytes_.size() && size <= bytes_.size() - offset;
    }
    std::uint32_t u32(std::uint64_t offset) const
    {
        check(offset, 4);
        const std::uint8_t* p = &bytes_[offset];
        // The top byte is widened to unsigned first because its shift could reach the sign bit of
        // an int; the other three bytes fit.
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    }
    std::uint16_t u16(std::uint64_t offset) const
    {
        check(offset, 2);
        return static_cast<std::uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8);
    }
    std::uint8_t u8(std::uint64_t offset) const
    {
        check(offset, 1);
        return bytes_[offset];
    }
    // Makes no check of its own: the range to be read must have passed contains() first.
    const std::uint8_t* at(std::uint64_t offset) const { return bytes_.data() + offset; }
    const std::string& path() const { return path_; }

private:
    void check(std::uint64_t offset, std::uint64_t size) const
    {
        if (!contains(offset, size))
            fail(path_, "is cut short (a header reaches past its end)");
    }

    std::string path_;
    std::vector<std::uint8_t> bytes_;
};

std::vector<std::uint8_t> read_file(const std::string& path)
{
    std::string bytes;
    InputProblem problem = read_input_file(path, MAX_IMAGE_BYTES, bytes);
    // rfind with position 0 is a starts-with test. An empty problem means the file was read, and
    // passes both tests.
    if (problem.rfind("is a ", 0) == 0)
        problem += ", not an image";
    if (!problem.empty())
        fail(path, problem);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void check_header(const ElfImage& elf)
{
    constexpr std::uint8_t MAGIC[4] = { 0x7f, 'E', 'L', 'F' };
    if (!elf.contains(0, 4) || std::memcmp(elf.at(0), MAGIC, 4) != 0)
        fail(elf.path(), "is not an ELF file");
    constexpr std::uint8_t ELFCLASS32 = 1, ELFDATA2LSB = 1;
    // The size test comes first so that a short file gets this message, not the one from check().
    // Bytes 4 and 5 hold the class and byte order, the half-word at 18 the machine.
    if (!elf.contains(0, EHDR_SIZE) || elf.u8(4) != ELFCLASS32 || elf.u8(5) != ELFDATA2LSB
        || elf.u16(18) != EM_ARM)
        fail(elf.path(), "is not a 32-bit ARM ELF file");
}

bool inside(const MemoryMap& memory, std::uint64_t address, std::uint64_t size)
{
    for (const MemoryRegion& region : memory) {
        // The range must fit in a single region, so one that straddles two adjoining regions is
        // refused. With base 0x1000 and size 0x100, 0x10 bytes at 0x10f0 fit and 0x11 do not. The
        // 64-bit sums let a region end at the top of the address space.
        if (address >= region.base && address + size <= std::uint64_t { region.base } + region.size)
            return true;
    }
    return false;
}

bool overlap(const MemoryRegion& a, const MemoryRegion& b)
{
    // Ranges are half-open, so neighbours that only touch do not overlap: 0x1000 with size 0x100
    // ends where 0x1100 begins.
    return std::uint64_t { a.base } < std::uint64_t { b.base } + b.size
        && std::uint64_t { b.base } < std::uint64_t { a.base } + a.size;
}

// One stretch of an image to place: an ELF segment ("segment 2") or a raw file's bytes.
struct Piece {
    std::string name;
    std::uint32_t offset; // in the file
    std::uint32_t paddr, filesz, memsz;
    // Spans the memory size, so the zero-filled tail counts in the overlap and entry checks too.
    MemoryRegion region() const { return { paddr, memsz }; }
};

std::string described(const Piece& piece)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s at 0x%08x (%u bytes)", piece.name.c_str(), piece.paddr, piece.memsz);
    return text;
}

// The sizes a program header claims, checked before anything is read or allocated.
void check_segment(const ElfImage& elf, const Piece& segment, const MemoryMap& memory)
{
    // place() copies filesz bytes into a buffer of memsz bytes; this rule keeps that copy inside
    // the buffer.
    if (segment.filesz > segment.memsz) {
        char what[160];
        std::snprintf(what, sizeof what, "%s has %u bytes in the file but only %u in memory",
            segment.name.c_str(), segment.filesz, segment.memsz);
        fail(elf.path(), what);
    }
    if (!elf.contains(segment.offset, segment.filesz))
        fail(elf.path(), segment.name + " is cut short");
    if (!inside(memory, segment.paddr, segment.memsz))
        fail(elf.path(), described(segment) + " is outside the board's memory");
}

// The rules between the pieces of one image: none over another or over reserved memory,
// and the entry inside one of them.
void check_placement(
    const std::string& path, const std::vector<Piece>& pieces, std::uint32_t entry, const LoadRules& rules)
{
    // Also reached when the file has program headers but loadable_segments() skipped them all.
    if (pieces.empty())
        fail(path, "has no loadable segment");
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        for (const ReservedRegion& reserved : rules.reserved) {
            if (overlap(pieces[i].region(), reserved.region)) {
                char range[48];
                std::snprintf(range, sizeof range, " at 0x%08x-0x%08x", reserved.region.base,
                    reserved.region.base + reserved.region.size - 1);
                fail(path, described(pieces[i]) + " overlaps " + reserved.name + range);
            }
        }
        // Comparing only with earlier pieces tests each pair once and never a piece with itself.
        for (std::size_t j = 0; j < i; ++j) {
            if (overlap(pieces[i].region(), pieces[j].region()))
                fail(path, described(pieces[i]) + " overlaps " + described(pieces[j]));
        }
    }
    // Bit 0 of the entry marks Thumb state and is not part of the address: 0x1001 starts at
    // 0x1000. The entry counts as a one-byte range, which must touch some piece.
    const std::uint32_t start = entry & ~1u;
    for (const Piece& piece : pieces) {
        if (overlap({ start, 1 }, piece.region()))
            return;
    }
    char what[96];
    std::snprintf(what, sizeof what, "its entry point 0x%08x is in no loaded segment", entry);
    fail(path, what);
}

std::vector<Piece> loadable_segments(const ElfImage& elf, const MemoryMap& memory)
{
    const std::uint32_t phoff = elf.u32(28);
    const std::uint16_t entry_size = elf.u16(42), count = elf.u16(44);
    if (count > 0 && entry_size < PHDR_SIZE)
        fail(elf.path(), "has program headers of an unknown size");
    std::vector<Piece> segments;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The index is widened to 64 bits, so the sum cannot wrap and the bounds check in u32()
        // sees the true offset.
        const std::uint64_t ph = phoff + static_cast<std::uint64_t>(i) * entry_size;
        // The number in the name is the index in the program header table, counting skipped
        // headers. The address is the physical one (offset 12), not the virtual one at offset 8.
        const Piece segment { "segment " + std::to_string(i), elf.u32(ph + 4), elf.u32(ph + 12),
            elf.u32(ph + 16), elf.u32(ph + 20) };
        // Headers of other types and segments that take no memory are dropped before their sizes
        // are checked.
        if (elf.u32(ph) != PT_LOAD || segment.memsz == 0)
            continue;
        check_segment(elf, segment, memory);
        segments.push_back(segment);
    }
    return segments;
}

// Writes each piece, zero-filled beyond its file bytes, from `bytes` (the file).
std::vector<MemoryRegion> place(const std::string& path, const std::uint8_t* bytes,
    const std::vector<Piece>& pieces, const MemoryWriter& write)
{
    std::vector<MemoryRegion> placed;
    for (const Piece& piece : pieces) {
        // The buffer starts zeroed, so whatever the file bytes do not cover is already the zero
        // fill. With filesz 0x10 and memsz 0x30, the last 0x20 bytes stay zero.
        std::vector<std::uint8_t> memory(piece.memsz, 0);
        std::memcpy(memory.data(), bytes + piece.offset, piece.filesz);
        // The pieces already passed the memory map, but the writer has the last word and may still
        // refuse one.
        if (!write(piece.paddr, memory.data(), memory.size()))
            fail(path, described(piece) + " is outside memory");
        placed.push_back(piece.region());
    }
    return placed;
}

// The NUL-terminated name at `offset` of a string table, or "" when it is not inside it.
std::string name_in(const ElfImage& elf, std::uint32_t table, std::uint32_t table_size, std::uint32_t offset)
{
    if (offset >= table_size || !elf.contains(table, table_size))
        return {};
    const char* start = reinterpret_cast<const char*>(elf.at(table + offset));
    // The search for the NUL stops at the table's end; an unterminated name yields "" instead of
    // reading on.
    const void* end = std::memchr(start, 0, table_size - offset);
    return end ? std::string(start) : std::string();
}

void read_symbol_table(const ElfImage& elf, std::uint64_t sh, std::uint64_t shoff, std::uint16_t shentsize,
    std::uint16_t shnum, Symbols& symbols)
{
    const std::uint32_t offset = elf.u32(sh + 16), size = elf.u32(sh + 20), link = elf.u32(sh + 24);
    // `link` is the section index of the string table that holds the names, so it must be a valid
    // index before it is used to find that header.
    if (link >= shnum || !elf.contains(offset, size))
        fail(elf.path(), "has a symbol table outside the file");
    const std::uint64_t strtab_header = shoff + static_cast<std::uint64_t>(link) * shentsize;
    const std::uint32_t strtab = elf.u32(strtab_header + 16), strtab_size = elf.u32(strtab_header + 20);
    const std::uint64_t end = static_cast<std::uint64_t>(offset) + size;
    // A trailing piece shorter than one symbol is ignored.
    for (std::uint64_t at = offset; at + SYM_SIZE <= end; at += SYM_SIZE) {
        const std::uint8_t info = elf.u8(at + 12);
        // The low four bits of `info` are the type, the high four the binding: 0x12 is type 2 (a
        // function) with binding 1, not local.
        const int type = info & 0xf;
        if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE)
            continue;
        std::string name = name_in(elf, strtab, strtab_size, elf.u32(at));
        // ARM toolchains emit mapping symbols such as $a, $t and $d to mark code and data; they
        // name no function or object.
        if (name.empty() || name[0] == '$')
            continue;
        // A global symbol wins over a local one of the same name.
        const bool global = (info >> 4) != STB_LOCAL;
        // A local symbol is stored only when its name is still free, while a non-local one
        // replaces what is there. So the order in the table does not matter between the two, and
        // the last of several non-local symbols stays.
        if (global || symbols.find(name) == symbols.end())
            symbols[name] = elf.u32(at + 4);
    }
}

Symbols read_symbols(const ElfImage& elf)
{
    Symbols symbols;
    const std::uint32_t shoff = elf.u32(32);
    const std::uint16_t entry_size = elf.u16(46), count = elf.u16(48);
    if (count > 0 && entry_size < SHDR_SIZE)
        fail(elf.path(), "has section headers of an unknown size");
    for (std::uint16_t i = 0; i < count; ++i) {
        const std::uint64_t sh = shoff + static_cast<std::uint64_t>(i) * entry_size;
        // Each symbol table found adds to the same map, so the rule for equal names holds across
        // tables as well.
        if (elf.u32(sh + 4) == SHT_SYMTAB)
            read_symbol_table(elf, sh, shoff, entry_size, count, symbols);
    }
    return symbols;
}

} // namespace

// The order matters: segments are checked one by one, then against each other and the reserved
// regions, and only then does place() write. The entry is returned as the file has it, with its
// Thumb bit.
LoadedImage load_image(const std::string& path, const MemoryWriter& write, const LoadRules& rules)
{
    ElfImage elf(path, read_file(path));
    check_header(elf);
    const std::vector<Piece> segments = loadable_segments(elf, rules.memory);
    const std::uint32_t entry = elf.u32(24);
    check_placement(path, segments, entry, rules);
    LoadedImage loaded;
    loaded.segments = place(path, elf.at(0), segments, write);
    loaded.entry = entry;
    loaded.symbols = read_symbols(elf);
    return loaded;
}

// Reserves no memory, but the entry must still lie in a segment, as load_image() checks it.
Symbols load_elf(const std::string& path, const MemoryWriter& write, const MemoryMap& memory)
{
    return load_image(path, write, { memory, {} }).symbols;
}

// Describes the whole file as one piece with equal file and memory sizes, so nothing is
// zero-filled, and then shares the placement checks with ELF images.
LoadedImage load_binary(const BinaryImage& image, const MemoryWriter& write, const LoadRules& rules)
{
    const std::vector<std::uint8_t> bytes = read_file(image.path);
    if (bytes.empty())
        fail(image.path, "is empty: it has nothing to load");
    const auto size = static_cast<std::uint32_t>(bytes.size());
    const std::vector<Piece> pieces = { { "the image", 0, image.address, size, size } };
    // Stands in for check_segment(), which needs an ElfImage.
    if (bytes.size() > 0xffffffffu || !inside(rules.memory, image.address, bytes.size()))
        fail(image.path, described(pieces[0]) + " is outside the board's memory");
    check_placement(image.path, pieces, image.entry, rules);
    LoadedImage loaded;
    loaded.segments = place(image.path, bytes.data(), pieces, write);
    loaded.entry = image.entry;
    return loaded;
}

// Needs no memory map: the program headers are not looked at, so a file without loadable segments
// still gives its symbols.
Symbols elf_symbols(const std::string& path)
{
    ElfImage elf(path, read_file(path));
    check_header(elf);
    return read_symbols(elf);
}

// Applies no LoadRules, so the file may lie over an image or reserved memory; only the writer's
// refusal stops it.
void load_raw(const ExtraFile& file, const MemoryWriter& write)
{
    const std::vector<std::uint8_t> bytes = read_file(file.path);
    if (!write(file.address, bytes.data(), bytes.size())) {
        throw LoadError(file.path + ": does not fit in memory at its address");
    }
}

} // namespace board
