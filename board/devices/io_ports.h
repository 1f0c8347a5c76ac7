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
    enum Port { A, B, C, D, E, F, G, PORT_COUNT };

    explicit IoPorts(Services& services);

    const char* register_name(std::uint32_t offset) const override;
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    std::uint32_t clock_gate() const override { return 1u << 10; } // CLKCON
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    // What the board drives onto a pin from outside; nullopt leaves it to its pull-up.
    void drive_pin(Port port, int pin, std::optional<bool> level);
    // The level on the pin: the output latch for an output, else the outside level.
    bool pin_level(Port port, int pin) const;
    bool is_output(Port port, int pin) const;
    // The pin's field in its control register as written (port G: 3 external interrupt).
    std::uint32_t function_code(Port port, int pin) const;
    std::uint32_t extintpnd() const { return extintpnd_; }

private:
    struct PortState {
        std::uint32_t con = 0;
        std::uint32_t dat = 0;
        std::uint32_t pup = 0;
        std::array<std::optional<bool>, 16> driven {};
    };

    struct ControlField {
        int shift, width;
    };
    static ControlField control_field(Port port, int pin);
    static std::uint32_t control_mask(Port port);
    void check_port_f_functions();
    void restore_reset_values();
    std::uint32_t data_read(Port port) const;
    int pin_function(Port port, int pin) const;
    bool pull_up_on(Port port, int pin) const;
    bool external_level(Port port, int pin) const;
    void port_g_changed();
    void eint_level_changed(int eint, bool old_level, bool level);
    void update_level_requests();

    std::array<PortState, PORT_COUNT> ports_ {};
    std::uint32_t spucr_ = 0;
    std::uint32_t extint_ = 0;
    std::uint32_t extintpnd_ = 0;
    std::array<bool, 8> eint_levels_ {};
};

} // namespace board
