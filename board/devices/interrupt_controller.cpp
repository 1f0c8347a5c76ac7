#include "interrupt_controller.h"

namespace board {

namespace {
enum : std::uint32_t {
    INTCON = 0x00,
    INTPND = 0x04,
    INTMOD = 0x08,
    INTMSK = 0x0c,
    I_PSLV = 0x10,
    I_PMST = 0x14,
    I_CSLV = 0x18,
    I_CMST = 0x1c,
    I_ISPR = 0x20,
    I_ISPC = 0x24,
    F_ISPR = 0x38,
    F_ISPC = 0x3c,
};
constexpr std::uint32_t INTCON_V = 1u << 2; // 1 = non-vectored
constexpr std::uint32_t INTCON_I = 1u << 1; // 1 = IRQ line disabled
constexpr std::uint32_t INTCON_F = 1u << 0; // 1 = FIQ line disabled
} // namespace

InterruptController::InterruptController(Services& services)
    : Device(services, "interrupt controller", BASE, 0x40)
{
}

void InterruptController::reset()
{
    intcon_ = 0x7;
    intpnd_ = 0;
    intmod_ = 0;
    intmsk_ = 0x07ffffff;
    i_pslv_ = 0x1b1b1b1b;
    i_pmst_ = 0x1f1b;
    i_ispr_ = 0;
    lines_ = 0;
}

const char* InterruptController::register_name(std::uint32_t offset) const
{
    switch (offset) {
    case INTCON: return "INTCON";
    case INTPND: return "INTPND";
    case INTMOD: return "INTMOD";
    case INTMSK: return "INTMSK";
    case I_PSLV: return "I_PSLV";
    case I_PMST: return "I_PMST";
    case I_CSLV: return "I_CSLV";
    case I_CMST: return "I_CMST";
    case I_ISPR: return "I_ISPR";
    case I_ISPC: return "I_ISPC";
    case F_ISPR: return "F_ISPR";
    case F_ISPC: return "F_ISPC";
    default: return nullptr;
    }
}

bool InterruptController::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    switch (offset) {
    case INTCON: value = intcon_; return true;
    case INTPND: value = intpnd_; return true;
    case INTMOD: value = intmod_; return true;
    case INTMSK: value = intmsk_; return true;
    case I_PSLV: value = i_pslv_; return true;
    case I_PMST: value = i_pmst_; return true;
    // The current slave and master registers read back the fixed-priority order.
    case I_CSLV: value = i_pslv_; return true;
    case I_CMST: value = i_pmst_ & 0x3f; return true;
    case I_ISPR: value = i_ispr_; return true;
    case F_ISPR: value = intpnd_ & intmod_; return true;
    default: value = 0; return true; // write-only registers read as 0
    }
}

std::uint32_t InterruptController::read(std::uint32_t offset, unsigned width)
{
    std::uint32_t value = 0;
    peek(offset, width, 0, value);
    return value;
}

void InterruptController::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    switch (offset) {
    case INTCON: intcon_ = value & 0x7; break;
    case INTMOD: intmod_ = value & SOURCES; break;
    case INTMSK: intmsk_ = value & 0x07ffffff; break;
    case I_PSLV: i_pslv_ = value; break;
    case I_PMST: i_pmst_ = value & 0xffff; break;
    case I_ISPC:
    case F_ISPC:
        // Writing 1 clears the pending (and in-service) bit; a level request still active
        // keeps its source pending.
        intpnd_ &= ~(value & SOURCES);
        intpnd_ |= lines_;
        i_ispr_ &= ~value;
        break;
    case INTPND:
    case I_CSLV:
    case I_CMST:
    case I_ISPR:
    case F_ISPR:
        services().report(std::string("write to read-only register ") + register_name(offset) + " ignored");
        return;
    default: break;
    }
    changed();
}

void InterruptController::request(Irq source)
{
    intpnd_ |= 1u << static_cast<int>(source);
    services().interrupt_requested();
    changed();
}

void InterruptController::set_line(Irq source, bool active)
{
    std::uint32_t bit = 1u << static_cast<int>(source);
    if (active) {
        lines_ |= bit;
        request(source);
    } else {
        lines_ &= ~bit;
    }
}

std::uint32_t InterruptController::unmasked_pending() const
{
    if (intmsk_ & GLOBAL_MASK) {
        return 0;
    }
    return intpnd_ & ~intmsk_ & SOURCES;
}

std::optional<int> InterruptController::deliverable_irq() const
{
    if (intcon_ & INTCON_I) {
        return std::nullopt;
    }
    std::uint32_t irqs = unmasked_pending() & ~intmod_;
    if (irqs == 0) {
        return std::nullopt;
    }
    return 31 - __builtin_clz(irqs);
}

bool InterruptController::fiq_asserted() const
{
    return !(intcon_ & INTCON_F) && (unmasked_pending() & intmod_) != 0;
}

std::uint32_t InterruptController::vector_of(Irq source)
{
    switch (source) {
    case Irq::EINT0: return 0x20;
    case Irq::EINT1: return 0x24;
    case Irq::EINT2: return 0x28;
    case Irq::EINT3: return 0x2c;
    case Irq::EINT4567: return 0x30;
    case Irq::TICK: return 0x34;
    case Irq::ZDMA0: return 0x40;
    case Irq::ZDMA1: return 0x44;
    case Irq::BDMA0: return 0x48;
    case Irq::BDMA1: return 0x4c;
    case Irq::WDT: return 0x50;
    case Irq::UERR01: return 0x54;
    case Irq::TIMER0: return 0x60;
    case Irq::TIMER1: return 0x64;
    case Irq::TIMER2: return 0x68;
    case Irq::TIMER3: return 0x6c;
    case Irq::TIMER4: return 0x70;
    case Irq::TIMER5: return 0x74;
    case Irq::URXD0: return 0x80;
    case Irq::URXD1: return 0x84;
    case Irq::IIC: return 0x88;
    case Irq::SIO: return 0x8c;
    case Irq::UTXD0: return 0x90;
    case Irq::UTXD1: return 0x94;
    case Irq::RTC: return 0xa0;
    case Irq::ADC: return 0xc0;
    }
    return 0x18;
}

std::uint32_t InterruptController::acknowledge_irq()
{
    auto source = deliverable_irq();
    if (!source) {
        return 0x18;
    }
    i_ispr_ = 1u << *source;
    if (intcon_ & INTCON_V) {
        return 0x18;
    }
    return vector_of(static_cast<Irq>(*source));
}

void InterruptController::changed()
{
    if (irq_asserted() || fiq_asserted()) {
        services().end_slice();
    }
}

} // namespace board
