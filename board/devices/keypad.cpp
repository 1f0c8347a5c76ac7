/*
 * Keeps the state of the keys in contacts_ and derives two things from it: the byte a window read
 * returns, worked out afresh each time, and the level driven on the ports' key line. Presses and
 * releases go to contacts_, whose callback then updates the line. Reads look at closed contacts,
 * while is_down asks for pressed keys. The ports are held by reference and must outlive the
 * keypad.
 */
#include "keypad.h"

#include <stdexcept>
#include <string>

#include "io_ports.h"

namespace board {

namespace {

// Register names by the set of rows an offset selects (bit r for row r).
constexpr const char* NAMES_BY_ROWS[16] = {
    "KEYPAD_NO_ROW",
    "KEYPAD_ROW0",
    "KEYPAD_ROW1",
    "KEYPAD_ROWS_0_1",
    "KEYPAD_ROW2",
    "KEYPAD_ROWS_0_2",
    "KEYPAD_ROWS_1_2",
    "KEYPAD_ROWS_0_1_2",
    "KEYPAD_ROW3",
    "KEYPAD_ROWS_0_3",
    "KEYPAD_ROWS_1_3",
    "KEYPAD_ROWS_0_1_3",
    "KEYPAD_ROWS_2_3",
    "KEYPAD_ROWS_0_2_3",
    "KEYPAD_ROWS_1_2_3",
    "KEYPAD_ROWS_0_1_2_3",
};

constexpr std::uint8_t UNCONNECTED_BITS = 0xf0;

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

const char* Keypad::register_name(std::uint32_t offset) const
{
    return offset < SIZE ? NAMES_BY_ROWS[selected_rows(offset)] : nullptr;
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
