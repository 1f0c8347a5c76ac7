// The memory controller: BWSCON (bus width of each bank), BANKCON0-7 (access cycles),
// REFRESH, BANKSIZE and the SDRAM mode registers MRSRB6/7. The model keeps the registers
// and works out from them what an N and an S access of each width costs on each bank, for
// a core timed by cycle types (board/bus/access_costs.h); docs/memory-timing.md gives the
// fields and how each cost follows. Refresh takes no cycles from the core in the model.
#pragma once

#include <cstdint>

#include "board/bus/access_costs.h"
#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class MemoryController : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01c80000;
    static constexpr std::uint32_t SIZE = 0x34;
    enum Offset : std::uint32_t {
        BWSCON = 0x00,
        BANKCON0 = 0x04, // BANKCONn at 0x04 + 4n
        BANKCON6 = 0x1c,
        BANKCON7 = 0x20,
        REFRESH = 0x24,
        BANKSIZE = 0x28,
        MRSRB6 = 0x2c,
        MRSRB7 = 0x30,
    };
    // BWSCON bits 2..1 give bank 0's width from the OM pins: 16 bits on the S3CEV40's
    // flash. Bit 0 (ENDIAN, also a pin) reads 0: little-endian.
    static constexpr std::uint32_t BANK0_WIDTH_PINS = 0x2, PIN_BITS = 0x7;
    static constexpr Register REGISTERS[] = {
        { BWSCON, "BWSCON", BANK0_WIDTH_PINS },
        { 0x04, "BANKCON0", 0x0700, 0x7fff },
        { 0x08, "BANKCON1", 0x0700, 0x7fff },
        { 0x0c, "BANKCON2", 0x0700, 0x7fff },
        { 0x10, "BANKCON3", 0x0700, 0x7fff },
        { 0x14, "BANKCON4", 0x0700, 0x7fff },
        { 0x18, "BANKCON5", 0x0700, 0x7fff },
        { BANKCON6, "BANKCON6", 0x18008, 0x1ffff },
        { BANKCON7, "BANKCON7", 0x18008, 0x1ffff },
        { REFRESH, "REFRESH", 0xac0000, 0xfc07ff },
        { BANKSIZE, "BANKSIZE", 0x0, 0x37 },
        { MRSRB6, "MRSRB6", 0x0, 0x3ff },
        { MRSRB7, "MRSRB7", 0x0, 0x3ff },
    };
    // The board's memory outside the banks: the on-chip SRAM at 0x10000000 (32 bits, no
    // wait states) and the chip's special registers at 0x01c00000.
    static constexpr std::uint32_t SRAM_BLOCK = 0x10, REGISTERS_BLOCK = 0x01;

    explicit MemoryController(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    // What accesses cost with the registers as they are.
    const AccessCosts& costs() const { return costs_; }
    // The cost of one bus access on bank `bank` (N, or S when `sequential`), and its width.
    unsigned access_cycles(unsigned bank, bool sequential) const;
    unsigned bus_width(unsigned bank) const;

private:
    void update_costs();
    AccessCost bank_cost(unsigned bank) const;

    RegisterFile<SIZE / 4> registers_;
    AccessCosts costs_;
};

} // namespace board
