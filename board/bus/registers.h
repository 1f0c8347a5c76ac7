// A device's registers as one table (offset, name, reset value, access, width and the bits
// a write keeps, one row each), a view of such a table that the bus, a debugger and tests
// walk, and the values of the registers the table itself keeps.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "state.h"

namespace board {

// What the firmware may do with a register.
enum class Access : std::uint8_t {
    READ_WRITE,
    READ_ONLY, // a write is reported and changes nothing
    WRITE_ONLY, // a read gives nothing the register holds
    READ_CLEARS, // a read gives the value and clears it
    WRITE_ONE_CLEARS, // writing 1 to a bit clears it
};

// Where a register's value lives.
enum class Kept : std::uint8_t {
    BY_TABLE, // in the device's RegisterFile; a reset brings back the reset value
    ACROSS_RESET, // in the device's RegisterFile; a reset leaves it (a battery-kept calendar)
    BY_DEVICE, // the device's code holds or computes it (a counter, a status, a FIFO); the
               // reset value is what reads give after a reset
};

struct Register {
    static constexpr std::uint32_t ALL_BITS = 0xffffffff;

    std::uint32_t offset; // from the device's base
    const char* name;
    std::uint32_t reset;
    std::uint32_t bits = ALL_BITS; // those that hold a value: a write keeps no others
    Access access = Access::READ_WRITE;
    std::uint8_t width = 4; // bytes
    Kept kept = Kept::BY_TABLE;
};

// A device's table, as the device hands it out.
class RegisterTable {
public:
    constexpr RegisterTable() = default;
    template <std::size_t N>
    constexpr RegisterTable(const Register (&rows)[N]) // NOLINT: a table converts to its view
        : rows_(rows)
        , size_(N)
    {
    }

    constexpr const Register* begin() const { return rows_; }
    constexpr const Register* end() const { return rows_ + size_; }
    constexpr std::size_t size() const { return size_; }

    // The row at this offset, nullptr for none. The tables are short and the bus remembers
    // what it looked up, so a walk does.
    constexpr const Register* find(std::uint32_t offset) const
    {
        for (const Register& row : *this) {
            if (row.offset == offset)
                return &row;
        }
        return nullptr;
    }
    constexpr const char* name(std::uint32_t offset) const
    {
        const Register* row = find(offset);
        return row ? row->name : nullptr;
    }
    // For rows that are there: a table's own code asks only for its own registers.
    constexpr const Register& at(std::uint32_t offset) const { return *find(offset); }
    constexpr std::uint32_t reset(std::uint32_t offset) const { return at(offset).reset; }

    // Whether every row is a word-aligned offset inside a window of `words` words, one row
    // an offset: what a RegisterFile of that size can hold.
    constexpr bool fits(std::size_t words) const
    {
        for (const Register* row = begin(); row != end(); ++row) {
            if (row->offset % 4 != 0 || row->offset / 4 >= words)
                return false;
            for (const Register* other = begin(); other != row; ++other) {
                if (other->offset == row->offset)
                    return false;
            }
        }
        return true;
    }

private:
    const Register* rows_ = nullptr;
    std::size_t size_ = 0;
};

// The values of the registers a table keeps, one word per word offset of the device's
// window, so that a plain read or write is an index and no search.
template <std::size_t WORDS> class RegisterFile {
public:
    explicit RegisterFile(RegisterTable table)
        : table_(table)
    {
        for (const Register& row : table_) {
            bits_[row.offset / 4] = row.bits;
            listed_[row.offset / 4] = true;
        }
        reset();
    }

    // Every register the table keeps back to its reset value (not those kept across a reset).
    void reset()
    {
        for (const Register& row : table_) {
            if (row.kept == Kept::BY_TABLE)
                words_[row.offset / 4] = row.reset;
        }
    }

    // Whether the table has a register at this offset.
    bool lists(std::uint32_t offset) const
    {
        return offset % 4 == 0 && offset / 4 < WORDS && listed_[offset / 4];
    }

    // Sets `value` to the register at this offset when the table has one.
    bool peek(std::uint32_t offset, std::uint32_t& value) const
    {
        if (!lists(offset))
            return false;
        value = words_[offset / 4];
        return true;
    }

    std::uint32_t operator[](std::uint32_t offset) const { return words_[offset / 4]; }
    std::uint32_t& operator[](std::uint32_t offset) { return words_[offset / 4]; }
    // Keeps the bits of `value` that the register keeps, and returns what it now holds.
    std::uint32_t write(std::uint32_t offset, std::uint32_t value)
    {
        return words_[offset / 4] = value & bits_[offset / 4];
    }

    RegisterTable table() const { return table_; }

    // Every word as it is, for a snapshot.
    void save_state(StateWriter& out) const { out.bytes(words_.data(), sizeof words_); }
    void load_state(StateReader& in) { in.bytes_into(words_.data(), sizeof words_); }

private:
    RegisterTable table_;
    std::array<std::uint32_t, WORDS> words_ {};
    std::array<std::uint32_t, WORDS> bits_ {};
    std::array<bool, WORDS> listed_ {};
};

} // namespace board
