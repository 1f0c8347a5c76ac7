// Registers kept as written: SYSCFG (cache and write buffer) and SBUSCON (bus priorities).
#pragma once

#include <string>

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

// A device of one plain read/write register at its base, from a one-row table.
class KeptRegisters : public Device {
public:
    KeptRegisters(Services& services, std::string name, std::uint32_t base, const Register (&table)[1])
        : Device(services, std::move(name), base, 4)
        , registers_(table)
    {
    }

    RegisterTable register_table() const override { return registers_.table(); }
    void reset() override { registers_.reset(); }
    void save_state(StateWriter& out) const override { registers_.save_state(out); }
    void load_state(StateReader& in) override { registers_.load_state(in); }
    std::uint32_t read(std::uint32_t offset, unsigned) override { return registers_[offset]; }
    void write(std::uint32_t offset, unsigned, std::uint32_t value) override
    {
        written(registers_.write(offset, value));
    }
    bool peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const override
    {
        if (!registers_.lists(offset))
            return false;
        value = registers_[offset];
        return true;
    }

protected:
    // What the register holds after a write.
    virtual void written(std::uint32_t value) { (void)value; }

private:
    RegisterFile<1> registers_;
};

// SYSCFG. The model has neither cache nor write buffer: it honours the setting with both
// off (CM, bits 2..1, and WE, bit 3, clear), in which all 8 KB of internal SRAM are RAM.
class SystemConfiguration : public KeptRegisters {
public:
    static constexpr std::uint32_t BASE = 0x01c00000;
    static constexpr Register REGISTERS[] = { { 0x0, "SYSCFG", 0x1 } };

    explicit SystemConfiguration(Services& s)
        : KeptRegisters(s, "system configuration", BASE, REGISTERS)
    {
    }

protected:
    void written(std::uint32_t value) override
    {
        if (value & 0x6) {
            services().report(ReportKind::NOT_MODELLED,
                "SYSCFG: the cache is not modelled; all 8 KB of internal SRAM stay RAM");
        }
        if (value & 0x8) {
            services().report(ReportKind::NOT_MODELLED, "SYSCFG: the write buffer is not modelled");
        }
    }
};

// SBUSCON. Bus masters here are the core and the LCD controller's DMA, and the model does
// not arbitrate between them, which is what the fixed reset order (FIX, bit 31, with
// LCD DMA, ZDMA, BDMA, nBREQ: 0x1b) gives; other orders are reported. Bits 15..8 show the
// order in force and cannot be written.
class SystemBus : public KeptRegisters {
public:
    static constexpr std::uint32_t BASE = 0x01c40000;
    static constexpr std::uint32_t FIXED = 1u << 31, RESET_ORDER = 0x1b;
    static constexpr Register REGISTERS[] = { { 0x0, "SBUSCON", 0x80001b1b, 0x8000ffff } };

    explicit SystemBus(Services& s)
        : KeptRegisters(s, "system bus", BASE, REGISTERS)
    {
    }
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override
    {
        std::uint32_t order = value & 0xff;
        KeptRegisters::write(offset, width, (value & FIXED) | (order << 8) | order);
    }

protected:
    void written(std::uint32_t value) override
    {
        if (!(value & FIXED) || (value & 0xff) != RESET_ORDER) {
            services().report(ReportKind::NOT_MODELLED,
                "SBUSCON: bus priorities other than the fixed reset order are not modelled");
        }
    }
};

} // namespace board
