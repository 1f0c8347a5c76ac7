// Interrupt controller: pending, mask and mode registers, vectored IRQs with fixed
// priorities (the higher source bit wins), and the request lines of the other devices.
#pragma once

#include <cstdint>
#include <optional>

#include "../device.h"
#include "../services.h"

namespace board {

class InterruptController : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01e00000;
    static constexpr std::uint32_t GLOBAL_MASK = 1u << 26;
    static constexpr std::uint32_t SOURCES = 0x03ffffffu;

    explicit InterruptController(Services& services);

    const char* register_name(std::uint32_t offset) const override;
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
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

    std::uint32_t pending() const { return intpnd_; }
    std::uint32_t mask() const { return intmsk_; }

private:
    std::optional<int> deliverable_irq() const;
    std::uint32_t unmasked_pending() const;
    void changed();

    std::uint32_t intcon_ = 0x7;
    std::uint32_t intpnd_ = 0;
    std::uint32_t intmod_ = 0;
    std::uint32_t intmsk_ = 0x07ffffff;
    std::uint32_t i_pslv_ = 0x1b1b1b1b;
    std::uint32_t i_pmst_ = 0x1f1b;
    std::uint32_t i_ispr_ = 0;
    std::uint32_t lines_ = 0;
};

} // namespace board
