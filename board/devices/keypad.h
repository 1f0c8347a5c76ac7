// The board's 4x4 keypad. It is read through a window of byte addresses: the address
// lines A1..A4 drive rows 0..3, and a row takes part in a read while its line is low; data
// bits 3..0 are the columns 0..3, a 0 for a key down in a selected row (with several rows
// selected, a column reads 0 if a key is down in any of them). The upper four data bits
// are not connected to the keypad and read 1. Each key has its own diode, so several keys
// held together show as exactly those keys: no ghost keys.
//
// The keypad's line on PG1 is pulled low while any key contact is closed and left to the
// pin's pull-up otherwise; its falling edge is external interrupt 1 through the ports.
#pragma once

#include <cstdint>

#include "board/bus/device.h"
#include "board/bus/services.h"
#include "contact.h"

namespace board {

class IoPorts;

class Keypad : public Device {
public:
    static constexpr std::uint32_t BASE = 0x06000000;
    static constexpr std::uint32_t SIZE = 0x100;
    static constexpr int ROWS = 4, COLUMNS = 4, KEYS = ROWS * COLUMNS;
    static constexpr int LINE_PIN = 1; // PG1

    Keypad(Services& services, IoPorts& ports);

    // The table has a row for each set of rows, at the lowest offset that selects it; the
    // window repeats those 32 bytes, and every offset reads the rows it selects.
    RegisterTable register_table() const override;
    const char* register_name(std::uint32_t offset) const override;
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    // The keys are switches with no state of their own: those held stay down.
    void reset() override { }
    void save_state(StateWriter& out) const override { contacts_.save_state(out); }
    void load_state(StateReader& in) override { contacts_.load_state(in); }
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    // Keys by scancode, 4 x row + column (0..15); others throw std::out_of_range.
    void press(int scancode);
    void release(int scancode);
    void release_all();
    bool is_down(int scancode) const;
    // Contact bounce on every press and release, for this long (0: clean contacts).
    void set_bounce(Cycles duration) { contacts_.set_bounce(duration); }

    // The byte a read at `offset` returns now.
    std::uint8_t data_at(std::uint32_t offset) const;

private:
    static int checked(int scancode);
    void contacts_changed();

    IoPorts& ports_;
    Contacts contacts_;
};

} // namespace board
