// Small 32-bit little-endian ARM ELF files built byte by byte, for tests of the loader
// and of what the simulator does with a bad image. Segment data follow the headers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

namespace test {

struct ElfSegment {
    std::uint32_t type = 1; // PT_LOAD
    std::uint32_t paddr = 0x0c100000;
    std::vector<std::uint8_t> data; // the file's bytes of the segment
    std::uint32_t memsz = 0; // 0: as many as data
    // Override the header's file size and offset (0: the real ones), to describe a
    // segment that the file does not hold.
    std::uint32_t filesz = 0;
    std::uint32_t offset = 0;
};

inline void put_u16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void put_u32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    put_u16(out, at, value);
    put_u16(out, at + 2, value >> 16);
}

// An executable with the given program headers, no sections and so no symbols.
inline std::vector<std::uint8_t> elf_image(
    const std::vector<ElfSegment>& segments, std::uint16_t machine = 40)
{
    constexpr std::size_t EHDR = 52, PHDR = 32;
    std::vector<std::uint8_t> out(EHDR + PHDR * segments.size(), 0);
    const std::uint8_t ident[] = { 0x7f, 'E', 'L', 'F', 1, 1, 1 };
    std::copy(std::begin(ident), std::end(ident), out.begin());
    put_u16(out, 16, 2); // ET_EXEC
    put_u16(out, 18, machine);
    put_u32(out, 20, 1);
    put_u32(out, 24, 0x0c100000); // entry
    put_u32(out, 28, EHDR); // program headers right after the ELF header
    put_u16(out, 40, EHDR);
    put_u16(out, 42, PHDR);
    put_u16(out, 44, static_cast<std::uint32_t>(segments.size()));
    put_u16(out, 46, 40);
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const ElfSegment& s = segments[i];
        std::size_t ph = EHDR + PHDR * i;
        auto data_offset = static_cast<std::uint32_t>(out.size());
        put_u32(out, ph, s.type);
        put_u32(out, ph + 4, s.offset ? s.offset : data_offset);
        put_u32(out, ph + 8, s.paddr);
        put_u32(out, ph + 12, s.paddr);
        put_u32(out, ph + 16, s.filesz ? s.filesz : static_cast<std::uint32_t>(s.data.size()));
        put_u32(out, ph + 20, s.memsz ? s.memsz : static_cast<std::uint32_t>(s.data.size()));
        put_u32(out, ph + 24, 7); // RWX
        put_u32(out, ph + 28, 4);
        out.insert(out.end(), s.data.begin(), s.data.end());
    }
    return out;
}

inline std::string as_string(const std::vector<std::uint8_t>& bytes)
{
    return std::string(bytes.begin(), bytes.end());
}

} // namespace test
