// The ARM7TDMI's cycle types for each instruction: how many sequential (S) and
// non-sequential (N) cycles it spends fetching code and accessing data, and its internal
// (I) cycles, and what those cost on the memory each touches (board/bus/access_costs.h).
//
//   data processing      1S, +1I with a register-specified shift, +1S+1N with PC written
//   LDR                  1S+1N+1I, +1S+1N with PC        STR       2N
//   LDM of n registers   nS+1N+1I, +1S+1N with PC        STM of n  (n-1)S+2N
//   MUL, MLA             1S+mI (+1I for MLA)             MULL, MLAL 1S+(m+1)I (+1I)
//   B, BL, BX            2S+1N                           SWP       1S+2N+1I
//   SWI, undefined       2S+1N                           a condition that fails: 1S
// m is 1 to 4 by the multiplier's early termination: its top 24, 16 or 8 bits all 0 or
// all 1 (unsigned long multiplies: all 0). A write to PC refills the pipeline: the N and S
// fetch of the refill are at the target, the other code cycles at the instruction. In a
// load or store the first data access is N and the rest S; the code fetch of a store is
// N, as the bus was taken by the data.
//
// With the cache or the write buffer on (AccessCosts::history_dependent) every access goes
// through the cache model in the order the core makes it: the instruction's fetch (of the
// word two instructions ahead, where the pipeline is), its data accesses, its I cycles,
// then a refill's two fetches at the target.
#pragma once

#include <cstdint>

#include "board/bus/access_costs.h"
#include "board/bus/scheduler.h"

namespace board::arm {

// What the data accesses are: loads, stores, or a swap's load then store at one address.
enum class DataKind : std::uint8_t { LOAD, STORE, SWAP };

struct CycleCount {
    std::uint8_t code_s = 0, code_n = 0; // at the instruction's address
    bool refill = false; // PC written: 1N+1S more, at the target
    std::uint8_t data_n = 0, data_s = 0;
    std::uint8_t data_width = 4;
    DataKind data_kind = DataKind::LOAD;
    std::uint8_t internal = 0;
    std::uint32_t data_address = 0; // the lowest address of a block transfer
};

// What an instruction takes, from its word and address alone: the counts when its
// condition passes (failing, it takes 1S), and the registers, read as it runs, that its
// data address (added to passed.data_address) and its multiplier come from.
struct CycleShape {
    static constexpr std::uint8_t NO_REGISTER = 16;
    CycleCount passed;
    std::uint8_t cond = 0xe;
    std::uint8_t base = NO_REGISTER, index = NO_REGISTER;
    std::uint8_t multiplier = NO_REGISTER;
    bool signed_multiplier = true;
};
CycleShape arm_shape(std::uint32_t word, std::uint32_t pc);
CycleShape thumb_shape(std::uint32_t halfword, std::uint32_t pc);
// The counts of a shape with the registers (r0-r14) and CPSR before the instruction runs.
CycleCount evaluate(const CycleShape& shape, const std::uint32_t* r, std::uint32_t cpsr);

// The multiplier's I cycles for an operand (1 to 4).
unsigned multiply_cycles(std::uint32_t multiplier, bool signed_operand = true);

// What the instruction at `pc` takes, from its word and the registers and CPSR before it
// runs (r holds r0-r15; r15 is read as the pipeline's pc + 8 or + 4).
CycleCount arm_cycles(std::uint32_t word, std::uint32_t pc, const std::uint32_t* r, std::uint32_t cpsr);
CycleCount thumb_cycles(std::uint32_t halfword, std::uint32_t pc, const std::uint32_t* r, std::uint32_t cpsr);

// An exception's entry: 2S+1N, the refill at the vector.
inline CycleCount exception_entry_cycles()
{
    CycleCount c;
    c.code_s = 1;
    c.refill = true;
    return c;
}

// A refill's N and S fetches at `target`, `width` bytes each.
inline Cycles refill_cycles(std::uint32_t target, unsigned width, const AccessCosts& costs)
{
    const AccessCost& at = costs.at(target);
    return Cycles { at.non_sequential(width) } + at.sequential(width);
}

// cycles_of with every access through the cache, which it moves on.
Cycles cached_cycles_of(const CycleCount& c, std::uint32_t pc, unsigned fetch_width, std::uint32_t target,
    unsigned target_width, const AccessCosts& costs, CacheModel& cache);

// MCLK cycles of a count for an instruction at `pc` fetched `fetch_width` bytes at a
// time, going on at `target` fetched `target_width` at a time.
inline Cycles cycles_of(const CycleCount& c, std::uint32_t pc, unsigned fetch_width, std::uint32_t target,
    unsigned target_width, const AccessCosts& costs)
{
    if (costs.history_dependent())
        return cached_cycles_of(c, pc, fetch_width, target, target_width, costs, *costs.cache());
    const AccessCost& code = costs.at(pc);
    Cycles total = c.code_s * Cycles { code.sequential(fetch_width) }
        + c.code_n * Cycles { code.non_sequential(fetch_width) } + c.internal;
    if (c.refill)
        total += refill_cycles(target, target_width, costs);
    if (c.data_n | c.data_s) {
        const AccessCost& data = costs.at(c.data_address);
        total += c.data_n * Cycles { data.non_sequential(c.data_width) }
            + c.data_s * Cycles { data.sequential(c.data_width) };
    }
    return total;
}

// An instruction's cycles worked out once for its address and the access costs of one
// version: what its condition passing or failing costs before the parts that depend on
// the registers as it runs (its data address's memory, the multiplier, the refill's
// target), which `dynamic` lists. A core keeps one for each decoded instruction.
struct InstructionCost {
    static constexpr std::uint8_t DATA = 1, INDEXED = 2, MULTIPLY = 4, REFILL = 8;
    std::uint32_t version = 0; // of the access costs it was worked out for; 0: none yet
    std::uint32_t offset = 0; // added to r[base] (and r[index]) for the data address
    std::uint16_t passed = 0, failed = 0;
    std::uint8_t cond = 0xe;
    std::uint8_t dynamic = 0;
    std::uint8_t base = 0, index = 0, multiplier = 0;
    bool signed_multiplier = true;
    std::uint8_t data_n = 0, data_s = 0, data_width = 4;
};

// The cost of the shape of an instruction at `pc` fetched `fetch_width` bytes at a time.
InstructionCost price(
    const CycleShape& shape, std::uint32_t pc, unsigned fetch_width, const AccessCosts& costs);

// The cycles of a priced instruction's data accesses at `address`.
inline Cycles data_cycles(const InstructionCost& cost, std::uint32_t address, const AccessCosts& costs)
{
    const AccessCost& data = costs.at(address);
    return cost.data_n * Cycles { data.non_sequential(cost.data_width) }
    + cost.data_s * Cycles { data.sequential(cost.data_width) };
}

// A priced instruction's cycles when its condition passes, but for a refill, with the
// registers r0-r14 as it is about to run; `data_address` is set when it has data accesses.
__attribute__((always_inline)) inline Cycles passed_cycles(const InstructionCost& cost,
    const std::uint32_t* r, const AccessCosts& costs, std::uint32_t& data_address)
{
    Cycles cycles = cost.passed;
    if (cost.dynamic & ~InstructionCost::REFILL) {
        if (cost.dynamic & InstructionCost::DATA) {
            data_address = cost.offset + r[cost.base];
            if (cost.dynamic & InstructionCost::INDEXED)
                data_address += r[cost.index];
            cycles += data_cycles(cost, data_address, costs);
        }
        if (cost.dynamic & InstructionCost::MULTIPLY)
            cycles += multiply_cycles(r[cost.multiplier], cost.signed_multiplier);
    }
    return cycles;
}

} // namespace board::arm
