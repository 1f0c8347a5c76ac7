// The interrupt controller: its register table, the priority units, vectored IRQs and the
// request lines.
#include "interrupt_controller.h"

#include <string>

namespace board {

namespace {
constexpr std::uint32_t INTCON_V = 1u << 2; // 1 = non-vectored
constexpr std::uint32_t INTCON_I = 1u << 1; // 1 = IRQ line disabled
constexpr std::uint32_t INTCON_F = 1u << 0; // 1 = FIQ line disabled
constexpr std::uint32_t PMST_MASTER_FIXED = 1u << 12;
constexpr int SLAVE_UNITS = 4, PROGRAMMABLE = 4, UNIT_SOURCES = 6;
// 0x1b is 00 01 10 11 in binary: the four fields of a byte take ranks 0, 1, 2 and 3 from the top
// down.
constexpr std::uint32_t DEFAULT_SLAVE_ORDER = 0x1b1b1b1b, DEFAULT_MASTER_ORDER = 0x1b;

using I = InterruptController;
constexpr Register REGISTERS[] = {
    { I::INTCON, "INTCON", 0x7, 0x7 },
    { I::INTPND, "INTPND", 0, I::SOURCES, Access::READ_ONLY },
    { I::INTMOD, "INTMOD", 0, I::SOURCES },
    { I::INTMSK, "INTMSK", 0x07ffffff, 0x07ffffff },
    { I::I_PSLV, "I_PSLV", DEFAULT_SLAVE_ORDER },
    { I::I_PMST, "I_PMST", 0x1f1b, 0x1fff },
    { I::I_CSLV, "I_CSLV", DEFAULT_SLAVE_ORDER, Register::ALL_BITS, Access::READ_ONLY },
    { I::I_CMST, "I_CMST", DEFAULT_MASTER_ORDER, 0xff, Access::READ_ONLY },
    { I::I_ISPR, "I_ISPR", 0, I::SOURCES, Access::READ_ONLY },
    { I::I_ISPC, "I_ISPC", 0, 0, Access::WRITE_ONLY }, // reads 0
    { I::F_ISPR, "F_ISPR", 0, I::SOURCES, Access::READ_ONLY, 4, Kept::BY_DEVICE },
    { I::F_ISPC, "F_ISPC", 0, 0, Access::WRITE_ONLY },
};
constexpr RegisterTable TABLE = REGISTERS;
static_assert(TABLE.fits(InterruptController::SIZE / 4));

// The source bit of slot s (0..5) of slave unit g.
int source_of(int unit, int slot)
{
    // Slot 2 of unit 1 is source 25 - 6 - 2 = 17.
    return 25 - UNIT_SOURCES * unit - slot;
}

// Two-bit rank fields, the first from the top of their byte.
int rank_field(std::uint32_t order, int byte, int field)
{
    // Field 0 of byte 3 lies at shift 30, field 3 of byte 0 at shift 0.
    return static_cast<int>((order >> (8 * byte + 6 - 2 * field)) & 3);
}

std::uint32_t with_rank(std::uint32_t order, int byte, int field, int rank)
{
    int shift = 8 * byte + 6 - 2 * field;
    return (order & ~(3u << shift)) | (static_cast<std::uint32_t>(rank) << shift);
}

// The highest set bit, -1 for none.
int highest_bit(std::uint32_t bits)
{
    // __builtin_clz is undefined for 0, hence the separate case.
    return bits == 0 ? -1 : 31 - __builtin_clz(bits);
}

// A served field becomes last; those after it move up one.
std::uint32_t rotated(std::uint32_t order, int byte, int served)
{
    // Serving field 1 of 0x1b (ranks 0, 1, 2, 3) gives ranks 0, 3, 1, 2, which is 0x36. The loop
    // leaves the served field alone, and if the four ranks were distinct before, they stay so.
    int served_rank = rank_field(order, byte, served);
    for (int field = 0; field < 4; ++field) {
        int rank = rank_field(order, byte, field);
        if (rank > served_rank) {
            order = with_rank(order, byte, field, rank - 1);
        }
    }
    return with_rank(order, byte, served, 3);
}
} // namespace

InterruptController::InterruptController(Services& services)
    : Device(services, "interrupt controller", BASE, SIZE)
    , registers_(REGISTERS)
{
}

void InterruptController::reset()
{
    registers_.reset();
    lines_ = 0;
    changed(); // the core's inputs drop with the requests
}

void InterruptController::save_state(StateWriter& out) const
{
    registers_.save_state(out);
    out.u32(lines_);
    // The outputs are saved too, and loading restores them without notifying the core. The next
    // changed() then compares against what was last passed on before the snapshot.
    out.boolean(irq_output_);
    out.boolean(fiq_output_);
}

void InterruptController::load_state(StateReader& in)
{
    registers_.load_state(in);
    lines_ = in.u32();
    irq_output_ = in.boolean();
    fiq_output_ = in.boolean();
}

bool InterruptController::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    if (!registers_.lists(offset))
        return false;
    // F_ISPR is computed from the pending and mode bits, in the same way as in read().
    value = offset == F_ISPR ? registers_[INTPND] & registers_[INTMOD] : registers_[offset];
    return true;
}

std::uint32_t InterruptController::read(std::uint32_t offset, unsigned)
{
    return offset == F_ISPR ? registers_[INTPND] & registers_[INTMOD] : registers_[offset];
}

void InterruptController::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    switch (offset) {
    case INTCON:
    case INTMOD:
    case INTMSK: registers_.write(offset, value); break;
    case I_PSLV:
        // A new programmed order also replaces the order in force, so any rotation so far is lost.
        // Duplicate ranks are reported, but the value stays.
        registers_[I_CSLV] = registers_.write(I_PSLV, value);
        check_unique_ranks(value, SLAVE_UNITS, "I_PSLV");
        break;
    case I_PMST:
        registers_.write(I_PMST, value);
        check_unique_ranks(registers_.write(I_CMST, value), 1, "I_PMST");
        break;
    case I_ISPC: clear_pending(value & ~registers_[INTMOD]); break;
    case F_ISPC: clear_pending(value & registers_[INTMOD]); break;
    default:
        // Returns without changed(), since no register was touched.
        services().report(std::string("write to read-only register ") + TABLE.name(offset) + " ignored");
        return;
    }
    // A write to a mask, mode or control register can raise or drop an output with no new request,
    // so the outputs are worked out again after each accepted write.
    changed();
}

// Writing 1 to I_ISPC clears an IRQ-mode source's pending (and in-service) bit, to F_ISPC
// an FIQ-mode source's; a level request still active keeps its source pending.
void InterruptController::clear_pending(std::uint32_t sources)
{
    registers_[INTPND] &= ~(sources & SOURCES);
    // Must follow the clearing: a source whose line is still active becomes pending again before
    // write() calls changed(), so the core sees no gap in the request.
    registers_[INTPND] |= lines_;
    registers_[I_ISPR] &= ~sources;
}

void InterruptController::request(Irq source)
{
    // The pending bit is set even for a masked source, which then becomes deliverable once it is
    // unmasked.
    registers_[INTPND] |= 1u << static_cast<int>(source);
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
        // Dropping the line leaves the pending bit set until it is cleared through I_ISPC or
        // F_ISPC or by a reset. The outputs therefore cannot change here.
        lines_ &= ~bit;
    }
}

std::uint32_t InterruptController::unmasked_pending() const
{
    // The global bit blocks IRQs and FIQs alike. INTMSK's reset value has it set, so nothing is
    // delivered until software clears it.
    if (registers_[INTMSK] & GLOBAL_MASK) {
        return 0;
    }
    return registers_[INTPND] & ~registers_[INTMSK] & SOURCES;
}

// Two sources given one rank are served in slot order, which the chip does not promise.
void InterruptController::check_unique_ranks(std::uint32_t order, int units, const char* name)
{
    for (int unit = 0; unit < units; ++unit) {
        // The master order has its one byte at the bottom, while slave unit 0 has the top byte, 3.
        int byte = units == 1 ? 0 : SLAVE_UNITS - 1 - unit;
        unsigned seen = 0;
        for (int field = 0; field < 4; ++field) {
            seen |= 1u << rank_field(order, byte, field);
        }
        // 0x1b sets all four bits of `seen`; 0x1a has ranks 0, 1, 2, 2 and gives 0x7, so it is
        // reported.
        if (seen != 0xf) {
            services().report(std::string(name) + ": two sources of a unit share one priority");
        }
    }
}

int InterruptController::slave_rank(int unit, int slot) const
{
    // Reads the order in force, not I_PSLV, so that rotation counts.
    return rank_field(registers_[I_CSLV], SLAVE_UNITS - 1 - unit, slot);
}

int InterruptController::master_rank(int unit) const
{
    return rank_field(registers_[I_CMST], 0, unit);
}

std::optional<int> InterruptController::highest_in_unit(int unit, std::uint32_t irqs) const
{
    std::optional<int> best;
    // One more than the largest two-bit rank, so the first pending slot is accepted whatever its
    // rank. The strict comparison below leaves a tie with the earlier slot.
    int best_rank = PROGRAMMABLE;
    for (int slot = 0; slot < PROGRAMMABLE; ++slot) {
        int source = source_of(unit, slot);
        if (((irqs >> source) & 1) && slave_rank(unit, slot) < best_rank) {
            best = source;
            best_rank = slave_rank(unit, slot);
        }
    }
    // The last two slots have no rank and are tried, in order, just when none of the first four is
    // pending.
    for (int slot = PROGRAMMABLE; slot < UNIT_SOURCES && !best; ++slot) {
        if ((irqs >> source_of(unit, slot)) & 1) {
            best = source_of(unit, slot);
        }
    }
    return best;
}

std::optional<int> InterruptController::deliverable_irq() const
{
    if (registers_[INTCON] & INTCON_I) {
        return std::nullopt;
    }
    // FIQ-mode sources are left out; they reach the core through fiq_asserted().
    std::uint32_t irqs = unmasked_pending() & ~registers_[INTMOD];
    if (irqs == 0) {
        return std::nullopt;
    }
    // Units are tried by rank, and one with nothing pending gives way to the next. Units sharing a
    // rank are both visited, in unit order, so a duplicate loses no request.
    for (int rank = 0; rank < SLAVE_UNITS; ++rank) {
        for (int unit = 0; unit < SLAVE_UNITS; ++unit) {
            if (master_rank(unit) != rank) {
                continue;
            }
            if (auto source = highest_in_unit(unit, irqs)) {
                return source;
            }
        }
    }
    // RTC (bit 1), then ADC (bit 0).
    return (irqs & 2) ? 1 : 0;
}

// Units whose order is not fixed move the source (and, at master level, the unit) just
// served to the end.
void InterruptController::rotate_after(int source)
{
    // Source 13 gives unit 12 / 6 = 2 and slot 0; sources 1 and 0 both give 4, which is past the
    // slave units.
    int unit = (25 - source) / UNIT_SOURCES;
    if (unit >= SLAVE_UNITS) {
        return; // RTC and ADC have fixed places
    }
    int slot = 25 - source - UNIT_SOURCES * unit;
    bool slave_fixed = (registers_[I_PMST] >> (11 - unit)) & 1;
    // Slots 4 and 5 have no rank field to rotate, but serving them still moves their unit at
    // master level.
    if (!slave_fixed && slot < PROGRAMMABLE) {
        registers_[I_CSLV] = rotated(registers_[I_CSLV], SLAVE_UNITS - 1 - unit, slot);
    }
    if (!(registers_[I_PMST] & PMST_MASTER_FIXED)) {
        registers_[I_CMST] = rotated(registers_[I_CMST], 0, unit);
    }
}

bool InterruptController::fiq_asserted() const
{
    return !(registers_[INTCON] & INTCON_F) && (unmasked_pending() & registers_[INTMOD]) != 0;
}

int InterruptController::irq_in_service() const
{
    // -1 before the first acknowledge and again once the source's bit has been cleared.
    return highest_bit(registers_[I_ISPR]);
}

// The chip serves one FIQ source; should several be set to FIQ mode, the higher bit.
int InterruptController::fiq_in_service() const
{
    if (registers_[INTCON] & INTCON_F) {
        return -1;
    }
    return highest_bit(unmasked_pending() & registers_[INTMOD]);
}

std::uint32_t InterruptController::vector_of(Irq source)
{
    // Vectors lie four bytes apart in groups of six, each group starting 0x20 after the one
    // before; RTC and ADC stand alone after them.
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
    // The source is chosen now, not when the line rose, so a request masked or cleared in between
    // is not served. With none left, the result is 0x18 and no register changes.
    auto source = deliverable_irq();
    if (!source) {
        return 0x18;
    }
    // Assigned, not ORed in: I_ISPR holds just the latest source, even if an earlier one was never
    // cleared. INTPND keeps its bit, so the request stands until software clears it.
    registers_[I_ISPR] = 1u << *source;
    // Rotation happens in non-vectored mode too, and only after the choice, so it affects the next
    // acknowledge. It changes the order but not whether an IRQ is deliverable, so changed() is not
    // needed.
    rotate_after(*source);
    if (registers_[INTCON] & INTCON_V) {
        return 0x18;
    }
    return vector_of(static_cast<Irq>(*source));
}

void InterruptController::changed()
{
    // The core is told just when an output differs from the last one passed on, so a second
    // request while IRQ is already asserted sends nothing.
    bool irq = irq_asserted(), fiq = fiq_asserted();
    if (irq != irq_output_ || fiq != fiq_output_) {
        irq_output_ = irq;
        fiq_output_ = fiq;
        services().interrupt_lines(irq, fiq);
    }
}

} // namespace board
