// The system registers: SYSCFG with the non-cacheable regions (the on-chip memory as SRAM
// or cache, and the write buffer), the cache's tag and LRU RAM, and SBUSCON (bus
// priorities, kept as written).
#pragma once

#include <functional>
#include <string>

#include "board/bus/cache_model.h"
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
        return registers_.peek(offset, value);
    }

protected:
    // What the register holds after a write.
    virtual void written(std::uint32_t value) { (void)value; }

private:
    RegisterFile<1> registers_;
};

// SYSCFG and the non-cacheable regions NCACHBE0/1: the on-chip 8 KB as SRAM or cache,
// and the write buffer (board/bus/cache_model.h). SYSCFG: SE [0] stall enable, kept (the
// model has no stall); CM [2:1] 00 8 KB SRAM, 01 4 KB cache and 4 KB SRAM, 11 8 KB cache,
// 10 reserved (reported, taken as 00); WE [3] write buffer; RSE [4] and DA [6:5] kept,
// reported when set (not modelled). NCACHBEn: start [15:0] and end [31:16] in 4 KB units;
// the region is [start, end).
class SystemConfiguration : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01c00000, SIZE = 0xc;
    enum Offset : std::uint32_t { SYSCFG = 0x0, NCACHBE0 = 0x4, NCACHBE1 = 0x8 };
    static constexpr std::uint32_t SE = 1u << 0, CM = 3u << 1, WE = 1u << 3, RSE = 1u << 4, DA = 3u << 5;
    static constexpr Register REGISTERS[] = {
        { SYSCFG, "SYSCFG", 0x1, 0x7f },
        { NCACHBE0, "NCACHBE0", 0x0 },
        { NCACHBE1, "NCACHBE1", 0x0 },
    };

    explicit SystemConfiguration(Services& s);

    RegisterTable register_table() const override { return registers_.table(); }
    void reset() override;
    std::uint32_t read(std::uint32_t offset, unsigned) override { return registers_[offset]; }
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    bool peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const override;
    // The registers and the cache model; a load closes the SRAM window's cache part again.
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;

    // The cache and write buffer as the registers set them.
    CacheModel& cache() { return cache_; }
    const CacheModel& cache() const { return cache_; }
    // The part of the internal SRAM's window (at 0x10000000) the cache takes in each mode:
    // none, the lower 4 KB (?), all 8 KB.
    static std::uint32_t cache_part(CacheMode mode)
    {
        return mode == CacheMode::FULL ? 0x2000 : mode == CacheMode::HALF ? 0x1000 : 0;
    }
    // Called with the new mode whenever SYSCFG changes it (and on reset).
    void on_mode_change(std::function<void(CacheMode)> call) { on_mode_change_ = std::move(call); }

private:
    void apply();

    RegisterFile<SIZE / 4> registers_;
    CacheModel cache_;
    std::function<void(CacheMode)> on_mode_change_;
};

// The internal SRAM's window where the cache has taken it (SYSCFG): the core hands this
// device the loads and stores there. What they would do on the chip is not modelled: a
// read gives 0, a store changes nothing, and both are reported. The RAM's bytes stay as
// they were for when the mode gives them back.
class CacheDataRam : public Device {
public:
    static constexpr std::uint32_t BASE = 0x10000000, SIZE = 0x2000;

    explicit CacheDataRam(Services& s)
        : Device(s, "internal SRAM taken by the cache", BASE, SIZE)
    {
    }
    const char* register_name(std::uint32_t offset) const override
    {
        return offset < SIZE ? "CACHE_DATA" : nullptr;
    }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override { }
    // Nothing of its own: SYSCFG's mode decides what it covers.
    void save_state(StateWriter&) const override { }
    void load_state(StateReader&) override { }
};

// The cache's tag RAM (0x10002000-0x10003fff: way w's tag of set s at 0x800 w + 16 s) and
// LRU RAM (0x10004000-0x100047ff: set s's entry at 16 s). Writing an LRU entry is how
// software flushes the cache: the set's lines become invalid. What the entries' bits hold
// is not modelled: reads give 0 and are reported, as are writes to the tag RAM and writes
// of other values than 0 (they flush the set all the same).
class CacheTagRam : public Device {
public:
    static constexpr std::uint32_t BASE = 0x10002000, SIZE = 0x2800;
    static constexpr std::uint32_t LRU_OFFSET = 0x2000, WAY_BYTES = 0x800;

    CacheTagRam(Services& s, CacheModel& cache)
        : Device(s, "cache tag and LRU RAM", BASE, SIZE)
        , cache_(cache)
    {
    }

    const char* register_name(std::uint32_t offset) const override;
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    // The entries live in the cache model, which SYSCFG's reset clears and whose state
    // SYSCFG's device saves.
    void reset() override { }
    void save_state(StateWriter&) const override { }
    void load_state(StateReader&) override { }

private:
    CacheModel& cache_;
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
