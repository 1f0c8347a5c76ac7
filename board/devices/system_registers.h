// Registers kept as written: SYSCFG (cache and write buffer) and SBUSCON (bus priorities).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

// A block of plain read/write registers with reset values.
class KeptRegisters : public Device {
public:
    struct Register {
        const char* name;
        std::uint32_t reset;
    };
    KeptRegisters(Services& services, std::string name, std::uint32_t base, std::uint32_t size,
        std::map<std::uint32_t, Register> registers)
        : Device(services, std::move(name), base, size)
        , registers_(std::move(registers))
    {
        restore_reset_values();
    }

    void reset() override { restore_reset_values(); }

    const char* register_name(std::uint32_t offset) const override
    {
        auto it = registers_.find(offset);
        return it == registers_.end() ? nullptr : it->second.name;
    }
    std::uint32_t read(std::uint32_t offset, unsigned) override { return values_.at(offset); }
    void write(std::uint32_t offset, unsigned, std::uint32_t value) override
    {
        values_[offset] = value;
        written(offset, value);
    }
    bool peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const override
    {
        value = values_.at(offset);
        return true;
    }

protected:
    virtual void written(std::uint32_t offset, std::uint32_t value)
    {
        (void)offset;
        (void)value;
    }

private:
    void restore_reset_values()
    {
        for (auto& [offset, reg] : registers_) {
            values_[offset] = reg.reset;
        }
    }

    std::map<std::uint32_t, Register> registers_;
    std::map<std::uint32_t, std::uint32_t> values_;
};

// SYSCFG. The model has neither cache nor write buffer: it honours the setting with both
// off (CM, bits 2..1, and WE, bit 3, clear), in which all 8 KB of internal SRAM are RAM.
class SystemConfiguration : public KeptRegisters {
public:
    explicit SystemConfiguration(Services& s)
        : KeptRegisters(s, "system configuration", 0x01c00000, 4, { { 0, { "SYSCFG", 0x1 } } })
    {
    }

protected:
    void written(std::uint32_t, std::uint32_t value) override
    {
        if (value & 0x6) {
            services().report("SYSCFG: the cache is not modelled; all 8 KB of internal SRAM stay RAM");
        }
        if (value & 0x8) {
            services().report("SYSCFG: the write buffer is not modelled");
        }
    }
};

// SBUSCON. Bus masters here are the core and the LCD controller's DMA, and the model does
// not arbitrate between them, which is what the fixed reset order (FIX, bit 31, with
// LCD DMA, ZDMA, BDMA, nBREQ: 0x1b) gives; other orders are reported. Bits 15..8 show the
// order in force and cannot be written.
class SystemBus : public KeptRegisters {
public:
    static constexpr std::uint32_t FIXED = 1u << 31, RESET_ORDER = 0x1b;

    explicit SystemBus(Services& s)
        : KeptRegisters(s, "system bus", 0x01c40000, 4, { { 0, { "SBUSCON", 0x80001b1b } } })
    {
    }
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override
    {
        std::uint32_t order = value & 0xff;
        KeptRegisters::write(offset, width, (value & FIXED) | (order << 8) | order);
    }

protected:
    void written(std::uint32_t, std::uint32_t value) override
    {
        if (!(value & FIXED) || (value & 0xff) != RESET_ORDER) {
            services().report("SBUSCON: bus priorities other than the fixed reset order are not modelled");
        }
    }
};

} // namespace board
