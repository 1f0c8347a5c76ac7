#include "loader.h"

#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace board {

namespace {

struct ElfFile {
    int fd = -1;
    Elf* elf = nullptr;
    ~ElfFile()
    {
        if (elf)
            elf_end(elf);
        if (fd >= 0)
            close(fd);
    }
};

[[noreturn]] void fail(const std::string& path, const std::string& what)
{
    throw LoadError(path + ": " + what);
}

bool inside(const MemoryMap& memory, std::uint64_t address, std::uint64_t size)
{
    for (const MemoryRegion& region : memory) {
        if (address >= region.base && address + size <= std::uint64_t { region.base } + region.size)
            return true;
    }
    return false;
}

// The sizes a program header claims, checked before anything is read or allocated.
void check_segment(const GElf_Phdr& ph, std::size_t i, std::uint64_t file_size, const std::string& path,
    const MemoryMap& memory)
{
    char what[160];
    if (ph.p_filesz > ph.p_memsz) {
        std::snprintf(what, sizeof what, "segment %zu has %llu bytes in the file but only %llu in memory", i,
            static_cast<unsigned long long>(ph.p_filesz), static_cast<unsigned long long>(ph.p_memsz));
        fail(path, what);
    }
    if (ph.p_offset > file_size || ph.p_filesz > file_size - ph.p_offset) {
        fail(path, "segment " + std::to_string(i) + " is cut short");
    }
    if (!inside(memory, ph.p_paddr, ph.p_memsz)) {
        std::snprintf(what, sizeof what, "segment %zu at 0x%08llx (%llu bytes) is outside the board's memory",
            i, static_cast<unsigned long long>(ph.p_paddr), static_cast<unsigned long long>(ph.p_memsz));
        fail(path, what);
    }
}

std::uint64_t file_size(int fd)
{
    struct stat st { };
    return fstat(fd, &st) == 0 && st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void load_segments(ElfFile& file, const std::string& path, const MemoryWriter& write, const MemoryMap& memory)
{
    std::size_t count = 0;
    if (elf_getphdrnum(file.elf, &count) != 0) {
        fail(path, "cannot read the program headers");
    }
    bool loaded = false;
    for (std::size_t i = 0; i < count; ++i) {
        GElf_Phdr ph;
        if (!gelf_getphdr(file.elf, static_cast<int>(i), &ph) || ph.p_type != PT_LOAD || ph.p_memsz == 0) {
            continue;
        }
        check_segment(ph, i, file_size(file.fd), path, memory);
        std::vector<std::uint8_t> bytes(ph.p_memsz, 0);
        if (ph.p_filesz > 0) {
            if (pread(file.fd, bytes.data(), ph.p_filesz, static_cast<off_t>(ph.p_offset))
                != static_cast<ssize_t>(ph.p_filesz)) {
                fail(path, "segment " + std::to_string(i) + " is cut short");
            }
        }
        if (!write(static_cast<std::uint32_t>(ph.p_paddr), bytes.data(), bytes.size())) {
            char where[128];
            std::snprintf(where, sizeof where, "segment %zu at 0x%08llx (%llu bytes) is outside memory", i,
                static_cast<unsigned long long>(ph.p_paddr), static_cast<unsigned long long>(ph.p_memsz));
            fail(path, where);
        }
        loaded = true;
    }
    if (!loaded) {
        fail(path, "has no loadable segment");
    }
}

Symbols read_symbols(ElfFile& file)
{
    Symbols symbols;
    Elf_Scn* section = nullptr;
    while ((section = elf_nextscn(file.elf, section)) != nullptr) {
        GElf_Shdr sh;
        if (!gelf_getshdr(section, &sh) || sh.sh_type != SHT_SYMTAB) {
            continue;
        }
        Elf_Data* data = elf_getdata(section, nullptr);
        std::size_t count = sh.sh_entsize ? sh.sh_size / sh.sh_entsize : 0;
        for (std::size_t i = 0; data && i < count; ++i) {
            GElf_Sym sym;
            if (!gelf_getsym(data, static_cast<int>(i), &sym))
                continue;
            int type = GELF_ST_TYPE(sym.st_info);
            if (type != STT_FUNC && type != STT_OBJECT && type != STT_NOTYPE)
                continue;
            const char* name = elf_strptr(file.elf, sh.sh_link, sym.st_name);
            if (!name || !*name || name[0] == '$')
                continue;
            // A global symbol wins over a local one of the same name.
            bool global = GELF_ST_BIND(sym.st_info) != STB_LOCAL;
            auto it = symbols.find(name);
            if (it == symbols.end() || global) {
                symbols[name] = static_cast<std::uint32_t>(sym.st_value);
            }
        }
    }
    return symbols;
}

} // namespace

Symbols load_elf(const std::string& path, const MemoryWriter& write, const MemoryMap& memory)
{
    if (elf_version(EV_CURRENT) == EV_NONE) {
        fail(path, "libelf is not usable");
    }
    ElfFile file;
    file.fd = open(path.c_str(), O_RDONLY);
    if (file.fd < 0) {
        fail(path, "cannot be opened");
    }
    file.elf = elf_begin(file.fd, ELF_C_READ, nullptr);
    if (!file.elf || elf_kind(file.elf) != ELF_K_ELF) {
        fail(path, "is not an ELF file");
    }
    GElf_Ehdr eh;
    if (!gelf_getehdr(file.elf, &eh) || eh.e_machine != EM_ARM || gelf_getclass(file.elf) != ELFCLASS32) {
        fail(path, "is not a 32-bit ARM ELF file");
    }
    load_segments(file, path, write, memory);
    return read_symbols(file);
}

void load_raw(const ExtraFile& file, const MemoryWriter& write)
{
    std::ifstream in(file.path, std::ios::binary);
    if (!in) {
        throw LoadError(file.path + ": cannot be opened");
    }
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!write(file.address, bytes.data(), bytes.size())) {
        throw LoadError(file.path + ": does not fit in memory at its address");
    }
}

} // namespace board
