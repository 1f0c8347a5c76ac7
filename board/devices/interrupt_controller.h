// Interrupt controller: pending, mask and mode registers, vectored IRQs, and the request
// lines of the other devices.
//
// IRQ priorities as the chip orders them: four slave units of six sources each and a
// master unit over them. In slave unit g (A to D) the first four sources, from source bit
// 25 - 6g down, take the order that I_PSLV's byte g (A in bits 31..24) gives, two bits a
// source from the byte's top, 0 first; its last two sources come after them, the higher
// bit first. The master unit orders the four slave units by I_PMST bits 7..0 (unit A in
// bits 7..6), and RTC and ADC come last. I_PMST bit 12 (master) and bits 11..8 (slave
// units A..D) fix each unit's order; a unit whose bit is 0 rotates: the source it
// served, and at master level the unit served, becomes last. I_CSLV and I_CMST show the
// order in force. The reset values give the fixed order in which the higher source bit
// wins.
#pragma once

#include <cstdint>
#include <optional>

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class InterruptController : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01e00000;
    static constexpr std::uint32_t SIZE = 0x40;
    enum Offset : std::uint32_t {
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
    static constexpr std::uint32_t GLOBAL_MASK = 1u << 26;
    static constexpr std::uint32_t SOURCES = 0x03ffffffu;

    explicit InterruptController(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    // A pulse request: sets the source's pending bit.
    void request(Irq source);
    // A level request: pending while the line is active, even after I_ISPC clears it.
    void set_line(Irq source, bool active);

    // What the core would take now, ignoring its own I and F bits.
    bool irq_asserted() const { return deliverable_irq().has_value(); }
    bool fiq_asserted() const;
    // Acknowledges the highest-priority IRQ and returns the address the core fetches
    // from: the source's vector in vectored mode, 0x18 otherwise.
    std::uint32_t acknowledge_irq();
    static std::uint32_t vector_of(Irq source);
    // The source bit the controller serves, -1 for none: for an IRQ the one the last
    // acknowledge_irq chose (I_ISPR), for an FIQ the one requesting it now (F_ISPR).
    int irq_in_service() const;
    int fiq_in_service() const;

    std::uint32_t pending() const { return registers_[INTPND]; }
    std::uint32_t mask() const { return registers_[INTMSK]; }

private:
    std::optional<int> deliverable_irq() const;
    int slave_rank(int unit, int slot) const;
    int master_rank(int unit) const;
    std::optional<int> highest_in_unit(int unit, std::uint32_t irqs) const;
    void rotate_after(int source);
    void check_unique_ranks(std::uint32_t order, int units, const char* name);
    std::uint32_t unmasked_pending() const;
    void clear_pending(std::uint32_t sources);
    void changed();

    // Every register but F_ISPR, which shows the pending FIQ-mode sources; I_CSLV and
    // I_CMST hold the order in force.
    RegisterFile<SIZE / 4> registers_;
    std::uint32_t lines_ = 0;
    bool irq_output_ = false, fiq_output_ = false; // as last passed to the core
};

} // namespace board
