/*
 * Turns the bank settings a program writes into a table of cycle counts per access. A write is
 * stored, checked for settings the model times differently or leaves out, and, if it touches a
 * register the timing depends on, followed by a rebuild of the table. The rebuild takes each
 * bank's bus width and its N and S cycles and combines them into a cost per access size.
 * Construction, reset and loading a snapshot rebuild it too, because the table is derived and is
 * not saved.
 */
#include "memory_controller.h"

#include <string>

namespace board {

namespace {
// These tables are indexed by the raw register field, so each lookup masks the field to the
// table's size: two bits, or three for ACCESS.
constexpr unsigned HOLD[4] = { 0, 1, 2, 4 }; // Tacs, Tcos, Toch, Tcah
constexpr unsigned ACCESS[8] = { 1, 2, 3, 4, 6, 8, 10, 14 }; // Tacc
constexpr unsigned PAGE_ACCESS[4] = { 2, 3, 4, 6 }; // Tacp
constexpr unsigned RAS_TO_CAS[4] = { 2, 3, 4, 4 }; // Trcd (3: reserved)
constexpr std::uint32_t MEMORY_TYPE_SDRAM = 3;

bool is_bankcon(std::uint32_t offset)
{
    return offset >= MemoryController::BANKCON0 && offset <= MemoryController::BANKCON7;
}
} // namespace

MemoryController::MemoryController(Services& services)
    : Device(services, "memory controller", BASE, SIZE)
    , registers_(REGISTERS)
{
    update_costs();
}

void MemoryController::reset()
{
    registers_.reset();
    update_costs();
}

void MemoryController::save_state(StateWriter& out) const
{
    registers_.save_state(out);
}

// The access costs follow from the registers.
void MemoryController::load_state(StateReader& in)
{
    registers_.load_state(in);
    update_costs();
}

std::uint32_t MemoryController::read(std::uint32_t offset, unsigned)
{
    return registers_[offset];
}

bool MemoryController::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    return registers_.peek(offset, value);
}

void MemoryController::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    // The low three bits come from pins, so software cannot change them: writing 0x11111115 stores
    // 0x11111112.
    if (offset == BWSCON)
        value = (value & ~PIN_BITS) | BANK0_WIDTH_PINS;
    const std::uint32_t kept = registers_.write(offset, value);
    if (offset == BWSCON) {
        // Starts at bank 1 because bank 0's width is fixed by the pins.
        for (unsigned bank = 1; bank < 8; ++bank) {
            if (((kept >> (4 * bank)) & 3) == 3)
                services().report("BWSCON: bank " + std::to_string(bank)
                    + " has the reserved bus width 3; timed as 32 bits wide");
        }
    } else if (offset == BANKSIZE && (kept & 7) != 0) {
        services().report(ReportKind::NOT_MODELLED,
            "BANKSIZE: bank 6/7 maps other than 32 MB each are not modelled; each bank is "
            "timed as 32 MB from 0x0c000000 and 0x0e000000");
    } else if (offset == BANKCON6 || offset == BANKCON7) {
        const std::uint32_t type = (kept >> 15) & 3;
        if (type == 1 || type == 2)
            services().report(ReportKind::NOT_MODELLED,
                std::string(registers_.table().name(offset))
                    + ": DRAM timing (fast page or EDO) is not modelled; timed as ROM/SRAM fields");
        else if (type == MEMORY_TYPE_SDRAM && ((kept >> 2) & 3) == 3)
            services().report(
                std::string(registers_.table().name(offset)) + ": Trcd 3 is reserved; timed as 4 clocks");
    } else if (offset == MRSRB6 || offset == MRSRB7) {
        const std::uint32_t latency = (kept >> 4) & 7;
        if (latency != 0 && latency != 2 && latency != 3)
            services().report(
                std::string(registers_.table().name(offset)) + ": reserved CAS latency; timed as 3 clocks");
    } else if (offset == REFRESH && ((kept >> 22) & 1)) {
        services().report(
            ReportKind::NOT_MODELLED, "REFRESH: self-refresh is not modelled; SDRAM stays readable");
    }
    // REFRESH and BANKSIZE are left out because no cost reads them.
    if (offset == BWSCON || is_bankcon(offset) || offset == MRSRB6 || offset == MRSRB7)
        update_costs();
}

unsigned MemoryController::bus_width(unsigned bank) const
{
    const std::uint32_t bwscon = registers_[BWSCON];
    // The result is in bytes. At reset BWSCON is 0x2, so bank 0 has field 1 and is 2 bytes wide,
    // while the other banks have field 0 and are 1 byte wide.
    const unsigned field = bank == 0 ? (bwscon >> 1) & 3 : (bwscon >> (4 * bank)) & 3;
    return field == 0 ? 1 : field == 1 ? 2 : 4;
}

unsigned MemoryController::access_cycles(unsigned bank, bool sequential) const
{
    const std::uint32_t con = registers_[BANKCON0 + 4 * bank];
    // Only banks 6 and 7 have a type field; types 1 and 2 fall through to the ROM/SRAM sum below.
    if (bank >= 6 && ((con >> 15) & 3) == MEMORY_TYPE_SDRAM) {
        // A column access is the read or write command, the CAS latency and the data; a
        // non-sequential access opens the row first (Trcd).
        const std::uint32_t field = (registers_[bank == 6 ? MRSRB6 : MRSRB7] >> 4) & 7;
        // With the reset values 0x18008 and mode 0, latency is 1 and column 3, so S costs 3 and N
        // costs 4 + 3 = 7.
        const unsigned latency = field == 0 ? 1 : field == 2 ? 2 : 3;
        const unsigned column = latency + 2;
        return sequential ? column : RAS_TO_CAS[(con >> 2) & 3] + column;
    }
    // The reset value 0x0700 gives ACCESS[7] = 14 and no hold clocks, so 14 in total.
    const unsigned normal = HOLD[(con >> 13) & 3] + HOLD[(con >> 11) & 3] + ACCESS[(con >> 8) & 7]
        + HOLD[(con >> 6) & 3] + HOLD[(con >> 4) & 3];
    const bool page_mode = (con & 3) != 0;
    return sequential && page_mode ? PAGE_ACCESS[(con >> 2) & 3] : normal;
}

AccessCost MemoryController::bank_cost(unsigned bank) const
{
    const unsigned width = bus_width(bank);
    const unsigned n = access_cycles(bank, false), s = access_cycles(bank, true);
    AccessCost cost;
    for (unsigned access : { 1u, 2u, 4u }) {
        // An access wider than the bus takes one bus access per bus width, the later ones
        // sequential.
        const unsigned parts = access > width ? access / width : 1;
        const unsigned i = AccessCost::index(access);
        // For example, a 4-byte access on a 1-byte bus with n = 7 and s = 3 takes 4 parts: N is 7
        // + 3 * 3 = 16 and S is 12.
        cost.n[i] = static_cast<std::uint16_t>(n + (parts - 1) * s);
        cost.s[i] = static_cast<std::uint16_t>(parts * s);
    }
    return cost;
}

void MemoryController::update_costs()
{
    // Each bank spans two 16 MB blocks, so bank 6 fills blocks 12 and 13. This loop must come
    // first: bank 0 also covers block 1, which the special registers then overwrite.
    for (unsigned bank = 0; bank < 8; ++bank)
        costs_.set(2 * bank, 2, bank_cost(bank));
    const AccessCost one_cycle; // 32 bits wide, no wait states
    costs_.set(REGISTERS_BLOCK, 1, one_cycle);
    costs_.set(SRAM_BLOCK, 1, one_cycle);
}

} // namespace board
