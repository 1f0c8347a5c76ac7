/*
 * Collects code symbols from ELF files into one vector sorted by start address and answers lookups
 * from it. add_elf may be called for several files; each call appends and sorts the whole vector
 * again, which find relies on for its binary search. A Place points at a name inside that vector,
 * so it must not be kept across a further add_elf.
 */
#include "symbolizer.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>

#include "board/loader.h"

namespace board::debug {

namespace {

// Code symbols only: functions, and the untyped global labels of hand-written assembly.
bool is_code_symbol(const GElf_Sym& sym, const GElf_Shdr& section)
{
    int type = GELF_ST_TYPE(sym.st_info);
    if (type == STT_FUNC)
        return true;
    // An untyped symbol counts only when it is defined in a real section that holds instructions,
    // which keeps data labels out. Its binding is not looked at.
    return type == STT_NOTYPE && sym.st_shndx != SHN_UNDEF && sym.st_shndx < SHN_LORESERVE
        && (section.sh_flags & SHF_EXECINSTR);
}

// C++ names as written, without the parameter list or an anonymous namespace (profile
// lines use ';' and ' ' as separators): "estado_productos".
std::string readable_name(const char* name)
{
    int status = 0;
    char* demangled = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that does not demangle, such as a C function's, is kept as it is.
    if (status != 0 || !demangled)
        return name;
    std::string text = demangled;
    std::free(demangled);
    const std::string anonymous = "(anonymous namespace)::";
    // This must come before the cut at '(' because the marker itself contains one: "(anonymous
    // namespace)::run(int)" becomes "run(int)", then "run".
    for (auto at = text.find(anonymous); at != std::string::npos; at = text.find(anonymous))
        text.erase(at, anonymous.size());
    auto parameters = text.find('(');
    if (parameters != std::string::npos && parameters > 0)
        text.erase(parameters);
    return text;
}

} // namespace

void Symbolizer::add_elf(const std::string& path)
{
    if (elf_version(EV_CURRENT) == EV_NONE)
        throw LoadError(path + ": libelf is not usable");
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0)
        throw LoadError(path + ": cannot be opened");
    Elf* elf = elf_begin(fd, ELF_C_READ, nullptr);
    if (!elf || elf_kind(elf) != ELF_K_ELF) {
        if (elf)
            elf_end(elf);
        close(fd);
        throw LoadError(path + ": is not an ELF file");
    }
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(elf, section)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(section, &sh) || sh.sh_type != SHT_SYMTAB)
            continue;
        Elf_Data* data = elf_getdata(section, nullptr);
        // An entry size of 0 would divide by zero; it counts as an empty table.
        std::size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        for (std::size_t i = 0; data && i < count; ++i) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(i), &sym))
                continue;
            const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
            // Names with '$' are skipped because ARM toolchains use $a, $t and $d to mark runs of
            // code and data; they would otherwise split up the functions around them.
            if (!name || !*name || name[0] == '$' || name[0] == '.')
                continue;
            GElf_Shdr target {};
            // Indexes from SHN_LORESERVE up, such as SHN_ABS, stand for no section, so these
            // symbols have no end to be bounded by and are dropped.
            Elf_Scn* target_section = sym.st_shndx < SHN_LORESERVE ? elf_getscn(elf, sym.st_shndx) : nullptr;
            if (!target_section || !gelf_getshdr(target_section, &target) || !is_code_symbol(sym, target))
                continue;
            // Bit 0 of a Thumb function's value marks the instruction set and is not part of the
            // address: 0x101 is stored as 0x100.
            symbols_.push_back(
                { static_cast<std::uint32_t>(sym.st_value & ~1ull), static_cast<std::uint32_t>(sym.st_size),
                    target.sh_addr + target.sh_size, readable_name(name) });
        }
    }
    elf_end(elf);
    close(fd);
    // At equal starts the largest size comes first, so a function with a size is preferred to a
    // bare label at the same place.
    std::sort(symbols_.begin(), symbols_.end(), [](const Symbol& a, const Symbol& b) {
        return a.start != b.start ? a.start < b.start : a.size > b.size;
    });
}

std::optional<Symbolizer::Place> Symbolizer::find(std::uint32_t address) const
{
    auto after = std::upper_bound(symbols_.begin(), symbols_.end(), address,
        [](std::uint32_t a, const Symbol& s) { return a < s.start; });
    if (after == symbols_.begin())
        return std::nullopt;
    // The first symbol at the greatest start not above the address.
    auto it = std::prev(after);
    while (it != symbols_.begin() && std::prev(it)->start == it->start)
        --it;
    // A label without a size reaches up to the next symbol, but not past its section.
    const std::uint64_t next = after == symbols_.end() ? it->section_end : after->start;
    // The sum is done in 64 bits so that a symbol ending at the top of the address space does not
    // wrap to 0. A label at 0x100 with the next symbol at 0x140 and a section end of 0x120 covers
    // 0x100 to 0x11f.
    const std::uint64_t end
        = it->size ? std::uint64_t { it->start } + it->size : std::min(next, it->section_end);
    if (address >= end)
        return std::nullopt;
    return Place { &it->name, it->start, address - it->start };
}

std::optional<Symbolizer::Range> Symbolizer::range_of(const std::string& name) const
{
    // Names need not be unique, since overloads lose their parameter lists; the one at the lowest
    // address wins. An unsized label that is last of all gets four bytes, there being no next
    // start.
    for (std::size_t i = 0; i < symbols_.size(); ++i) {
        const Symbol& symbol = symbols_[i];
        if (symbol.name != name)
            continue;
        // A label without a size reaches up to the next symbol, as in find.
        if (symbol.size == 0)
            return Range { symbol.start, i + 1 < symbols_.size() ? symbols_[i + 1].start : symbol.start + 4 };
        return Range { symbol.start, symbol.start + symbol.size };
    }
    return std::nullopt;
}

std::string Symbolizer::describe(std::uint32_t address) const
{
    auto place = find(address);
    if (!place)
        return "?";
    if (place->offset == 0)
        return *place->name;
    char offset[16];
    std::snprintf(offset, sizeof offset, "+0x%x", place->offset);
    return *place->name + offset;
}

} // namespace board::debug
