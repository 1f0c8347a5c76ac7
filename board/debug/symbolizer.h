// Names code addresses after the functions and labels of ELF files: "machine+0x1c".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace board::debug {

class Symbolizer {
public:
    // Adds the function symbols (and code labels) of an ELF file; throws LoadError.
    void add_elf(const std::string& path);

    // The symbol an address lies in: inside its size, or for a label without one (hand-
    // written assembly) up to the next symbol in its section; nullopt outside every symbol.
    struct Place {
        const std::string* name;
        std::uint32_t start;
        std::uint32_t offset;
    };
    std::optional<Place> find(std::uint32_t address) const;
    // The addresses a function or label of this name covers, [start, end); nullopt when
    // there is none of that name.
    struct Range {
        std::uint32_t start, end;
    };
    std::optional<Range> range_of(const std::string& name) const;
    // "name+0xoffset" (or "name" at its start); "?" when unknown.
    std::string describe(std::uint32_t address) const;
    bool empty() const { return symbols_.empty(); }

private:
    struct Symbol {
        std::uint32_t start, size; // the size from the ELF; 0 for a label
        std::uint64_t section_end; // the end of the section it lies in
        std::string name;
    };
    std::vector<Symbol> symbols_; // sorted by start
};

} // namespace board::debug
