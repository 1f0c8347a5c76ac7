// The keypad: its window of row selections, the columns a read gives, and its keys.
#include "keypad.h"

#include <stdexcept>
#include <string>

#include "io_ports.h"

namespace board {

namespace {

constexpr std::uint8_t UNCONNECTED_BITS = 0xf0;
// Address lines A1..A4: the offset bits that select rows; the others repeat the window.
constexpr std::uint32_t ROW_LINES = 0x1e;

// By offset, so by the rows selected (row r while A(r+1) is low): with no key down every
// one reads 0xff.
constexpr Register row_register(std::uint32_t offset, const char* name)
{
    return { offset, name, 0xff, 0xff, Access::READ_ONLY, 1, Kept::BY_DEVICE };
}
constexpr Register REGISTERS[] = {
    row_register(0x00, "KEYPAD_ROWS_0_1_2_3"),
    row_register(0x02, "KEYPAD_ROWS_1_2_3"),
    row_register(0x04, "KEYPAD_ROWS_0_2_3"),
    row_register(0x06, "KEYPAD_ROWS_2_3"),
    row_register(0x08, "KEYPAD_ROWS_0_1_3"),
    row_register(0x0a, "KEYPAD_ROWS_1_3"),
    row_register(0x0c, "KEYPAD_ROWS_0_3"),
    row_register(0x0e, "KEYPAD_ROW3"),
    row_register(0x10, "KEYPAD_ROWS_0_1_2"),
    row_register(0x12, "KEYPAD_ROWS_1_2"),
    row_register(0x14, "KEYPAD_ROWS_0_2"),
    row_register(0x16, "KEYPAD_ROW2"),
    row_register(0x18, "KEYPAD_ROWS_0_1"),
    row_register(0x1a, "KEYPAD_ROW1"),
    row_register(0x1c, "KEYPAD_ROW0"),
    row_register(0x1e, "KEYPAD_NO_ROW"),
};
constexpr RegisterTable TABLE = REGISTERS;

// Row r is selected while address line A(r+1) is low.
unsigned selected_rows(std::uint32_t offset)
{
    // A0 and the lines above A4 drop out. Offset 0x1c selects row 0 alone, 0x00 all four rows and
    // 0x1e none.
    return ~(offset >> 1) & 0xfu;
}

} // namespace

Keypad::Keypad(Services& services, IoPorts& ports)
    : Device(services, "keypad", BASE, SIZE)
    , ports_(ports)
    , contacts_(services.scheduler(), KEYS, [this](int) { contacts_changed(); })
{
}

RegisterTable Keypad::register_table() const
{
    return TABLE;
}

const char* Keypad::register_name(std::uint32_t offset) const
{
    return offset < SIZE ? TABLE.name(offset & ROW_LINES) : nullptr;
}

std::uint8_t Keypad::data_at(std::uint32_t offset) const
{
    unsigned rows = selected_rows(offset);
    std::uint8_t data = 0xff;
    for (int key = 0; key < KEYS; ++key) {
        int row = key / COLUMNS, column = key % COLUMNS;
        if (((rows >> row) & 1) != 0 && contacts_.closed(key)) {
            // Key 6 is row 1, column 2, so it clears bit 1. Clearing bits in one shared byte
            // merges the selected rows.
            data &= static_cast<std::uint8_t>(~(0x8u >> column));
        }
    }
    return data | UNCONNECTED_BITS;
}

// A wider read reaches the keypad as one byte read per byte lane, as on its 8-bit bus.
bool Keypad::peek(std::uint32_t offset, unsigned width, Cycles, std::uint32_t& value) const
{
    value = 0;
    for (unsigned lane = 0; lane < width; ++lane) {
        // The mask wraps lanes past the window's end to its start. Two lanes differing only in A0
        // read the same rows.
        value |= static_cast<std::uint32_t>(data_at((offset + lane) & (SIZE - 1))) << (8 * lane);
    }
    return true;
}

std::uint32_t Keypad::read(std::uint32_t offset, unsigned width)
{
    if (width != 1) {
        services().report(
            "keypad window read " + std::to_string(width) + " bytes wide: the keypad answers byte reads");
    }
    std::uint32_t value = 0;
    peek(offset, width, 0, value);
    return value;
}

void Keypad::write(std::uint32_t, unsigned, std::uint32_t)
{
    services().report("keypad window written: the keypad can only be read");
}

int Keypad::checked(int scancode)
{
    if (scancode < 0 || scancode >= KEYS) {
        throw std::out_of_range("keypad scancode " + std::to_string(scancode) + " is not 0..15");
    }
    return scancode;
}

void Keypad::press(int scancode)
{
    contacts_.press(checked(scancode));
}

void Keypad::release(int scancode)
{
    contacts_.release(checked(scancode));
}

void Keypad::release_all()
{
    for (int key = 0; key < KEYS; ++key) {
        contacts_.release(key);
    }
}

bool Keypad::is_down(int scancode) const
{
    return contacts_.pressed(checked(scancode));
}

void Keypad::contacts_changed()
{
    // A second key pressed while one is held leaves the line low, so it makes no new edge.
    ports_.drive_pin(
        IoPorts::G, LINE_PIN, contacts_.any_closed() ? std::optional<bool>(false) : std::nullopt);
}

} // namespace board
