// I/O ports A to G: control, data and pull-up registers, the external-interrupt trigger
// settings (EXTINT) and the pending flags of external interrupts 4 to 7 (EXTINTPND).
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "board/bus/device.h"
#include "board/bus/services.h"
#include "interrupt_controller.h"

namespace board {

class IoPorts : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d20000;
    static constexpr std::uint32_t SIZE = 0x58;
    enum Port { A, B, C, D, E, F, G, PORT_COUNT };

    explicit IoPorts(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    std::uint32_t clock_gate() const override { return 1u << 10; } // CLKCON
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    // What the board drives onto a pin from outside; nullopt leaves it to its pull-up.
    void drive_pin(Port port, int pin, std::optional<bool> level);
    // The level on the pin: the output latch for an output, else the outside level.
    bool pin_level(Port port, int pin) const;
    bool is_output(Port port, int pin) const;
    // The pin's field in its control register as written (port G: 3 external interrupt).
    std::uint32_t function_code(Port port, int pin) const;
    std::uint32_t extintpnd() const;

private:
    static int port_of_data(std::uint32_t offset);
    std::uint32_t con(Port port) const;
    std::uint32_t dat(Port port) const;
    std::uint32_t pup(Port port) const;
    void check_port_f_functions();
    void restore_reset_values();
    std::uint32_t data_read(Port port) const;
    int pin_function(Port port, int pin) const;
    bool pull_up_on(Port port, int pin) const;
    bool external_level(Port port, int pin) const;
    void port_g_changed();
    void eint_level_changed(int eint, bool old_level, bool level);
    void update_level_requests();

    // Control, data latch and pull-up of each port, SPUCR, EXTINT and EXTINTPND; a data
    // register's read gives its pins' levels, worked out below.
    RegisterFile<SIZE / 4> registers_;
    // What the board drives onto each pin from outside.
    std::array<std::array<std::optional<bool>, 16>, PORT_COUNT> driven_ {};
    std::array<bool, 8> eint_levels_ {};
};

} // namespace board
