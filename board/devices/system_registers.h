// Registers kept as written: SYSCFG (cache and write buffer) and SBUSCON (bus priorities).
#pragma once

#include <map>
#include <memory>
#include <string>

#include "../device.h"
#include "../services.h"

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
    std::uint32_t value(std::uint32_t offset) const { return values_.at(offset); }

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

inline std::unique_ptr<KeptRegisters> make_syscfg(Services& s)
{
    return std::make_unique<KeptRegisters>(s, "system configuration", 0x01c00000, 4,
        std::map<std::uint32_t, KeptRegisters::Register> { { 0, { "SYSCFG", 0x1 } } });
}

inline std::unique_ptr<KeptRegisters> make_sbuscon(Services& s)
{
    return std::make_unique<KeptRegisters>(s, "system bus", 0x01c40000, 4,
        std::map<std::uint32_t, KeptRegisters::Register> { { 0, { "SBUSCON", 0x80001b1b } } });
}

} // namespace board
