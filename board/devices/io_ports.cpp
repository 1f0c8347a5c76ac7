#include "io_ports.h"

#include <string>

namespace board {

namespace {

struct PortLayout {
    std::uint32_t con, dat, pup; // offsets; pup 0 for none
    int pins;
};

constexpr PortLayout LAYOUT[IoPorts::PORT_COUNT] = {
    { 0x00, 0x04, 0, 10 },
    { 0x08, 0x0c, 0, 11 },
    { 0x10, 0x14, 0x18, 16 },
    { 0x1c, 0x20, 0x24, 8 },
    { 0x28, 0x2c, 0x30, 9 },
    { 0x34, 0x38, 0x3c, 9 },
    { 0x40, 0x44, 0x48, 8 },
};
constexpr const char* NAMES[IoPorts::PORT_COUNT][3] = {
    { "PCONA", "PDATA", nullptr },
    { "PCONB", "PDATB", nullptr },
    { "PCONC", "PDATC", "PUPC" },
    { "PCOND", "PDATD", "PUPD" },
    { "PCONE", "PDATE", "PUPE" },
    { "PCONF", "PDATF", "PUPF" },
    { "PCONG", "PDATG", "PUPG" },
};
constexpr std::uint32_t SPUCR = 0x4c, EXTINT = 0x50, EXTINTPND = 0x54;

// Reset values of the control registers: ports A and B at their memory-interface
// functions, port C's PC0..PC7 and PC10..PC13 at their last function (code 11) and its
// other pins inputs, every pin of ports D to G an input.
constexpr std::uint32_t CON_RESET[IoPorts::PORT_COUNT] = { 0x3ff, 0x7ff, 0x0ff0ffff, 0, 0, 0, 0 };

// The external interrupt whose request comes from EINT n.
constexpr Irq EINT_SOURCE[4] = { Irq::EINT0, Irq::EINT1, Irq::EINT2, Irq::EINT3 };

enum Trigger { LOW_LEVEL, HIGH_LEVEL, FALLING, RISING, BOTH };

Trigger trigger_of(std::uint32_t extint, int eint)
{
    std::uint32_t code = (extint >> (4 * eint)) & 0x7;
    if (code == 0)
        return LOW_LEVEL;
    if (code == 1)
        return HIGH_LEVEL;
    if (code <= 3)
        return FALLING;
    if (code <= 5)
        return RISING;
    return BOTH;
}

} // namespace

IoPorts::IoPorts(Services& services)
    : Device(services, "I/O ports", BASE, 0x58)
{
    restore_reset_values();
}

void IoPorts::restore_reset_values()
{
    for (int p = 0; p < PORT_COUNT; ++p) {
        ports_[p].con = CON_RESET[p];
        ports_[p].dat = 0;
        ports_[p].pup = 0;
    }
    spucr_ = 0;
    extint_ = 0;
    extintpnd_ = 0;
    for (int pin = 0; pin < 8; ++pin) {
        eint_levels_[pin] = external_level(G, pin);
    }
}

// What the board drives onto the pins from outside stays driven.
void IoPorts::reset()
{
    restore_reset_values();
    update_level_requests();
}

const char* IoPorts::register_name(std::uint32_t offset) const
{
    for (int p = 0; p < PORT_COUNT; ++p) {
        if (offset == LAYOUT[p].con)
            return NAMES[p][0];
        if (offset == LAYOUT[p].dat)
            return NAMES[p][1];
        if (LAYOUT[p].pup != 0 && offset == LAYOUT[p].pup)
            return NAMES[p][2];
    }
    switch (offset) {
    case SPUCR: return "SPUCR";
    case EXTINT: return "EXTINT";
    case EXTINTPND: return "EXTINTPND";
    default: return nullptr;
    }
}

// Where a pin's field lies in its control register: one bit per pin in ports A and B, two
// bits elsewhere, except PF5 to PF8, which have three bits each from bit 10.
IoPorts::ControlField IoPorts::control_field(Port port, int pin)
{
    if (port == A || port == B) {
        return { pin, 1 };
    }
    if (port == F && pin >= 5) {
        return { 10 + 3 * (pin - 5), 3 };
    }
    return { 2 * pin, 2 };
}

std::uint32_t IoPorts::control_mask(Port port)
{
    ControlField last = control_field(port, LAYOUT[port].pins - 1);
    return 0xffffffffu >> (32 - (last.shift + last.width));
}

std::uint32_t IoPorts::function_code(Port port, int pin) const
{
    ControlField field = control_field(port, pin);
    return (ports_[port].con >> field.shift) & ((1u << field.width) - 1);
}

// 0 output, 1 input, 2 and up the pin's other functions (port G: 3 external interrupt).
int IoPorts::pin_function(Port port, int pin) const
{
    std::uint32_t code = function_code(port, pin);
    if (port == A || port == B) {
        return code ? 2 : 0;
    }
    return code == 0 ? 1 : code == 1 ? 0 : static_cast<int>(code);
}

bool IoPorts::is_output(Port port, int pin) const
{
    return pin_function(port, pin) == 0;
}

bool IoPorts::pull_up_on(Port port, int pin) const
{
    return LAYOUT[port].pup != 0 && ((ports_[port].pup >> pin) & 1) == 0;
}

// A pin nobody drives reads high through its pull-up and low without it.
bool IoPorts::external_level(Port port, int pin) const
{
    const auto& driven = ports_[port].driven[pin];
    return driven ? *driven : pull_up_on(port, pin);
}

bool IoPorts::pin_level(Port port, int pin) const
{
    return is_output(port, pin) ? ((ports_[port].dat >> pin) & 1) != 0 : external_level(port, pin);
}

std::uint32_t IoPorts::data_read(Port port) const
{
    std::uint32_t value = 0;
    for (int pin = 0; pin < LAYOUT[port].pins; ++pin) {
        value |= static_cast<std::uint32_t>(pin_level(port, pin)) << pin;
    }
    return value;
}

bool IoPorts::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    for (int p = 0; p < PORT_COUNT; ++p) {
        if (offset == LAYOUT[p].con) {
            value = ports_[p].con;
            return true;
        }
        if (offset == LAYOUT[p].dat) {
            value = data_read(static_cast<Port>(p));
            return true;
        }
        if (LAYOUT[p].pup != 0 && offset == LAYOUT[p].pup) {
            value = ports_[p].pup;
            return true;
        }
    }
    switch (offset) {
    case SPUCR: value = spucr_; return true;
    case EXTINT: value = extint_; return true;
    case EXTINTPND: value = extintpnd_; return true;
    default: return false;
    }
}

std::uint32_t IoPorts::read(std::uint32_t offset, unsigned width)
{
    std::uint32_t value = 0;
    peek(offset, width, 0, value);
    return value;
}

void IoPorts::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    for (int p = 0; p < PORT_COUNT; ++p) {
        std::uint32_t pin_mask = (1u << LAYOUT[p].pins) - 1;
        if (offset == LAYOUT[p].con) {
            ports_[p].con = value & control_mask(static_cast<Port>(p));
            if (p == F) {
                check_port_f_functions();
            }
        } else if (offset == LAYOUT[p].dat) {
            ports_[p].dat = value & pin_mask;
        } else if (LAYOUT[p].pup != 0 && offset == LAYOUT[p].pup) {
            ports_[p].pup = value & pin_mask;
        } else {
            continue;
        }
        if (p == G) {
            port_g_changed();
        }
        return;
    }
    switch (offset) {
    case SPUCR: spucr_ = value & 0x7; break;
    case EXTINT:
        extint_ = value & 0x77777777;
        update_level_requests();
        break;
    case EXTINTPND:
        extintpnd_ &= ~(value & 0xf);
        update_level_requests();
        break;
    default: break;
    }
}

// The three-bit fields of PF5 to PF8 have five codes: input, output and three functions.
void IoPorts::check_port_f_functions()
{
    for (int pin = 5; pin < LAYOUT[F].pins; ++pin) {
        if (function_code(F, pin) > 4) {
            services().report("PCONF: PF" + std::to_string(pin) + " set to a reserved function code");
        }
    }
}

void IoPorts::drive_pin(Port port, int pin, std::optional<bool> level)
{
    ports_[port].driven[pin] = level;
    if (port == G) {
        port_g_changed();
    }
}

// Port G's pins 0 to 7 are external interrupts 0 to 7 when their function is 3. Edges
// are looked for on every change of a pin's level.
void IoPorts::port_g_changed()
{
    for (int pin = 0; pin < 8; ++pin) {
        bool level = pin_level(G, pin);
        bool old_level = eint_levels_[pin];
        eint_levels_[pin] = level;
        if (pin_function(G, pin) == 3 && level != old_level) {
            eint_level_changed(pin, old_level, level);
        }
    }
    update_level_requests();
}

void IoPorts::eint_level_changed(int eint, bool old_level, bool level)
{
    Trigger trigger = trigger_of(extint_, eint);
    bool falling = old_level && !level;
    bool rising = !old_level && level;
    bool fire = (trigger == FALLING && falling) || (trigger == RISING && rising)
        || (trigger == BOTH && (falling || rising));
    if (!fire) {
        return;
    }
    if (eint < 4) {
        services().intc().request(EINT_SOURCE[eint]);
    } else {
        extintpnd_ |= 1u << (eint - 4);
    }
}

// Level-triggered external interrupts request while their level holds; the shared
// EINT4567 request stands while any of its flags in EXTINTPND is set.
void IoPorts::update_level_requests()
{
    for (int eint = 0; eint < 8; ++eint) {
        Trigger trigger = trigger_of(extint_, eint);
        bool level_trigger = trigger == LOW_LEVEL || trigger == HIGH_LEVEL;
        bool active
            = pin_function(G, eint) == 3 && level_trigger && eint_levels_[eint] == (trigger == HIGH_LEVEL);
        if (eint < 4) {
            services().intc().set_line(EINT_SOURCE[eint], active);
        } else if (active) {
            extintpnd_ |= 1u << (eint - 4);
        }
    }
    services().intc().set_line(Irq::EINT4567, extintpnd_ != 0);
}

} // namespace board
