// The I/O ports: their register table, pin functions and levels, and the external
// interrupts of port G.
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
constexpr std::uint32_t SPUCR = 0x4c, EXTINT = 0x50, EXTINTPND = 0x54;

// Where a pin's field lies in its control register: one bit per pin in ports A and B, two
// bits elsewhere, except PF5 to PF8, which have three bits each from bit 10.
struct ControlField {
    int shift, width;
};
constexpr ControlField control_field(int port, int pin)
{
    if (port == IoPorts::A || port == IoPorts::B) {
        return { pin, 1 };
    }
    if (port == IoPorts::F && pin >= 5) {
        return { 10 + 3 * (pin - 5), 3 };
    }
    return { 2 * pin, 2 };
}

constexpr std::uint32_t control_bits(int port)
{
    const ControlField last = control_field(port, LAYOUT[port].pins - 1);
    return 0xffffffffu >> (32 - (last.shift + last.width));
}

// A control register keeps a field for each pin, a data register's
// latch and a pull-up register a bit for each pin. Reset values of the control registers:
// ports A and B at their memory-interface functions, port C's PC0..PC7 and PC10..PC13 at
// their last function (code 11) and its other pins inputs, every pin of ports D to G an
// input. A data register reads its pins' levels.
constexpr Register data_register(std::uint32_t offset, const char* name, int pins)
{
    return { offset, name, 0, (1u << pins) - 1 };
}
constexpr Register REGISTERS[] = {
    { 0x00, "PCONA", 0x3ff, 0x3ff },
    data_register(0x04, "PDATA", 10),
    { 0x08, "PCONB", 0x7ff, 0x7ff },
    data_register(0x0c, "PDATB", 11),
    { 0x10, "PCONC", 0x0ff0ffff, 0xffffffff },
    data_register(0x14, "PDATC", 16),
    { 0x18, "PUPC", 0, 0xffff },
    { 0x1c, "PCOND", 0, 0xffff },
    data_register(0x20, "PDATD", 8),
    { 0x24, "PUPD", 0, 0xff },
    { 0x28, "PCONE", 0, 0x3ffff },
    data_register(0x2c, "PDATE", 9),
    { 0x30, "PUPE", 0, 0x1ff },
    { 0x34, "PCONF", 0, 0x3fffff },
    data_register(0x38, "PDATF", 9),
    { 0x3c, "PUPF", 0, 0x1ff },
    { 0x40, "PCONG", 0, 0xffff },
    data_register(0x44, "PDATG", 8),
    { 0x48, "PUPG", 0, 0xff },
    { SPUCR, "SPUCR", 0, 0x7 },
    { EXTINT, "EXTINT", 0, 0x77777777 },
    { EXTINTPND, "EXTINTPND", 0, 0xf, Access::WRITE_ONE_CLEARS },
};
constexpr RegisterTable TABLE = REGISTERS;
static_assert(TABLE.fits(IoPorts::SIZE / 4));

// The table has each port's registers where the layout puts them, a bit for each pin.
constexpr bool table_matches_layout()
{
    for (int p = 0; p < IoPorts::PORT_COUNT; ++p) {
        const PortLayout& port = LAYOUT[p];
        const std::uint32_t pins = (1u << port.pins) - 1;
        if (!TABLE.find(port.con) || TABLE.at(port.con).bits != control_bits(p)
            || TABLE.at(port.dat).bits != pins || (port.pup && TABLE.at(port.pup).bits != pins))
            return false;
    }
    return true;
}
static_assert(table_matches_layout());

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
    : Device(services, "I/O ports", BASE, SIZE)
    , registers_(REGISTERS)
{
    restore_reset_values();
}

std::uint32_t IoPorts::con(Port port) const
{
    return registers_[LAYOUT[port].con];
}

std::uint32_t IoPorts::dat(Port port) const
{
    return registers_[LAYOUT[port].dat];
}

std::uint32_t IoPorts::pup(Port port) const
{
    return LAYOUT[port].pup != 0 ? registers_[LAYOUT[port].pup] : 0;
}

std::uint32_t IoPorts::extintpnd() const
{
    return registers_[EXTINTPND];
}

// A pin driven from outside as 0 (low), 1 (high) or 2 (left to its pull-up).
void IoPorts::save_state(StateWriter& out) const
{
    registers_.save_state(out);
    for (const auto& port : driven_) {
        for (const std::optional<bool>& level : port)
            out.u8(level ? static_cast<std::uint8_t>(*level) : 2);
    }
    for (bool level : eint_levels_)
        out.boolean(level);
}

void IoPorts::load_state(StateReader& in)
{
    registers_.load_state(in);
    for (auto& port : driven_) {
        for (std::optional<bool>& level : port) {
            const std::uint8_t code = in.u8();
            if (code > 2)
                throw StateError("corrupt state: a pin driven as " + std::to_string(code));
            level = code == 2 ? std::nullopt : std::optional<bool>(code == 1);
        }
    }
    for (auto& level : eint_levels_)
        level = in.boolean();
}

void IoPorts::restore_reset_values()
{
    registers_.reset();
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

// Where a pin's field lies in its control register: one bit per pin in ports A and B, two
// bits elsewhere, except PF5 to PF8, which have three bits each from bit 10.
std::uint32_t IoPorts::function_code(Port port, int pin) const
{
    const ControlField field = control_field(port, pin);
    return (con(port) >> field.shift) & ((1u << field.width) - 1);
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
    return LAYOUT[port].pup != 0 && ((pup(port) >> pin) & 1) == 0;
}

// A pin nobody drives reads high through its pull-up and low without it.
bool IoPorts::external_level(Port port, int pin) const
{
    const auto& driven = driven_[port][pin];
    return driven ? *driven : pull_up_on(port, pin);
}

bool IoPorts::pin_level(Port port, int pin) const
{
    return is_output(port, pin) ? ((dat(port) >> pin) & 1) != 0 : external_level(port, pin);
}

std::uint32_t IoPorts::data_read(Port port) const
{
    std::uint32_t value = 0;
    for (int pin = 0; pin < LAYOUT[port].pins; ++pin) {
        value |= static_cast<std::uint32_t>(pin_level(port, pin)) << pin;
    }
    return value;
}

// The port a data register belongs to, PORT_COUNT for another register.
int IoPorts::port_of_data(std::uint32_t offset)
{
    for (int p = 0; p < PORT_COUNT; ++p) {
        if (offset == LAYOUT[p].dat)
            return p;
    }
    return PORT_COUNT;
}

bool IoPorts::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    const int port = port_of_data(offset);
    if (port < PORT_COUNT) {
        value = data_read(static_cast<Port>(port));
        return true;
    }
    return registers_.peek(offset, value);
}

std::uint32_t IoPorts::read(std::uint32_t offset, unsigned width)
{
    std::uint32_t value = 0;
    peek(offset, width, 0, value);
    return value;
}

void IoPorts::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    switch (offset) {
    case EXTINT:
        registers_.write(EXTINT, value);
        update_level_requests();
        return;
    case EXTINTPND:
        registers_[EXTINTPND] &= ~(value & TABLE.at(EXTINTPND).bits);
        update_level_requests();
        return;
    default: registers_.write(offset, value); break;
    }
    if (offset == LAYOUT[F].con) {
        check_port_f_functions();
    }
    if (offset == LAYOUT[G].con || offset == LAYOUT[G].dat || offset == LAYOUT[G].pup) {
        port_g_changed();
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
    driven_[port][pin] = level;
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
    Trigger trigger = trigger_of(registers_[EXTINT], eint);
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
        registers_[EXTINTPND] |= 1u << (eint - 4);
    }
}

// Level-triggered external interrupts request while their level holds; the shared
// EINT4567 request stands while any of its flags in EXTINTPND is set.
void IoPorts::update_level_requests()
{
    for (int eint = 0; eint < 8; ++eint) {
        Trigger trigger = trigger_of(registers_[EXTINT], eint);
        bool level_trigger = trigger == LOW_LEVEL || trigger == HIGH_LEVEL;
        bool active
            = pin_function(G, eint) == 3 && level_trigger && eint_levels_[eint] == (trigger == HIGH_LEVEL);
        if (eint < 4) {
            services().intc().set_line(EINT_SOURCE[eint], active);
        } else if (active) {
            registers_[EXTINTPND] |= 1u << (eint - 4);
        }
    }
    services().intc().set_line(Irq::EINT4567, registers_[EXTINTPND] != 0);
}

} // namespace board
