/*
 * Turns an instruction's word and address into counts of bus and internal cycles, and those into
 * clock cycles. arm_shape and thumb_shape decode without reading registers, and leave the numbers
 * of the registers that matter in the shape. From there evaluate fills in the registers and flags
 * as they stand before the instruction runs, giving a count that cached_cycles_of can put through
 * the cache model. The other path is price, which folds all that is fixed into one cost and flags
 * the rest to be added at each run. Only the cache model passed in keeps state between calls.
 */
#include "cycle_costs.h"

#include "board/core/registers.h"

namespace board::arm {

namespace {
// A load or store of `registers` words from `address`.
void transfer(CycleCount& c, bool load, std::uint32_t address, unsigned width, unsigned registers)
{
    // Sets every field of the count but `refill`, so callers set that afterwards. `registers` must
    // be at least 1, or data_s would wrap to 255.
    c.data_address = address;
    c.data_width = static_cast<std::uint8_t>(width);
    c.data_kind = load ? DataKind::LOAD : DataKind::STORE;
    c.data_n = 1;
    c.data_s = static_cast<std::uint8_t>(registers - 1);
    // Both code fields are written because thumb_shape has already put 1 in code_s, which a store
    // must clear.
    c.code_s = load ? 1 : 0;
    c.code_n = load ? 0 : 1;
    c.internal = load ? 1 : 0;
}

unsigned count_bits(std::uint32_t bits)
{
    return static_cast<unsigned>(__builtin_popcount(bits));
}
} // namespace

unsigned multiply_cycles(std::uint32_t multiplier, bool signed_operand)
{
    // Tries the shortest case first. 0x00001234 leaves 0x12 after 8 bits and 0 after 16, so it
    // takes 2. 0xffffff80 takes 1 when signed, its top 24 bits being all ones, but 4 when
    // unsigned.
    for (unsigned m = 1; m < 4; ++m) {
        const std::uint32_t top = multiplier >> (8 * m);
        const std::uint32_t ones = 0xffffffffu >> (8 * m);
        if (top == 0 || (signed_operand && top == ones))
            return m;
    }
    return 4;
}

CycleShape arm_shape(std::uint32_t w, std::uint32_t pc)
{
    CycleShape shape;
    CycleCount& c = shape.passed;
    const std::uint32_t cond = w >> 28;
    // Returning before `cond` is stored leaves the shape's default 0xe, so evaluate charges the
    // exception entry and not a failed condition's 1S.
    if (cond == 0xf) {
        c = exception_entry_cycles(); // undefined on ARMv4, whatever the flags
        return shape;
    }
    shape.cond = static_cast<std::uint8_t>(cond);
    // A register read as an address or multiplier: PC reads as the instruction's address
    // plus 8, known here; another register is read when the instruction runs.
    auto from_register = [&](unsigned n, std::uint32_t offset, std::uint8_t& field) {
        // Replaces the address that transfer() wrote, so it has to be called after it. With PC as
        // the base no register is noted, and the address is then complete as it stands.
        if (n == 15) {
            c.data_address = pc + 8 + offset;
        } else {
            c.data_address = offset;
            field = static_cast<std::uint8_t>(n);
        }
    };
    const unsigned rn = (w >> 16) & 15, rd = (w >> 12) & 15;
    const bool load = (w >> 20) & 1;
    switch ((w >> 25) & 7) {
    case 0:
    case 1: {
        // Must come before the MRS/MSR test below, which this encoding also matches and which
        // would give no refill.
        if ((w & 0x0ffffff0) == 0x012fff10) { // BX
            c.code_s = 1;
            c.refill = true;
            return shape;
        }
        // Bits 7 and 4 both set with an operand that is not immediate mark multiplies, swaps and
        // halfword or signed transfers, not a shifted operand. SWP would also match the MRS/MSR
        // test, so these go first.
        if ((w & 0x0e000090) == 0x00000090 && !((w >> 25) & 1)) {
            const unsigned sh = (w >> 5) & 3;
            if (sh == 0) {
                const unsigned rs = (w >> 8) & 15;
                const auto multiply = [&](bool signed_operand, unsigned more) {
                    c.code_s = 1;
                    c.internal = static_cast<std::uint8_t>(more);
                    shape.signed_multiplier = signed_operand;
                    if (rs == 15)
                        c.internal
                            = static_cast<std::uint8_t>(c.internal + multiply_cycles(pc + 8, signed_operand));
                    else
                        shape.multiplier = static_cast<std::uint8_t>(rs);
                };
                if ((w & 0x0fc000f0) == 0x00000090) { // MUL, MLA
                    multiply(true, (w >> 21) & 1);
                    return shape;
                }
                if ((w & 0x0f8000f0) == 0x00800090) { // UMULL, UMLAL, SMULL, SMLAL
                    multiply((w >> 22) & 1, 1 + ((w >> 21) & 1));
                    return shape;
                }
                if ((w & 0x0fb00ff0) == 0x01000090) { // SWP, SWPB
                    c.code_s = 1;
                    c.internal = 1;
                    // Both accesses are N. The SWAP kind makes cached_cycles_of read and then
                    // write the one address instead of stepping to a second.
                    c.data_n = 2;
                    c.data_width = (w >> 22) & 1 ? 1 : 4;
                    c.data_kind = DataKind::SWAP;
                    from_register(rn, 0, shape.base);
                    return shape;
                }
                c = exception_entry_cycles();
                return shape;
            }
            // LDRH, STRH, LDRSB, LDRSH
            std::uint32_t offset = 0;
            // Post-indexed transfers access the base itself and change it afterwards, so their
            // offset stays 0.
            if ((w >> 24) & 1) {
                const std::uint32_t immediate = (w >> 22) & 1 ? ((w >> 4) & 0xf0) | (w & 0xf) : 0;
                offset = (w >> 23) & 1 ? immediate : 0u - immediate;
            }
            transfer(c, load, 0, sh == 2 ? 1 : 2, 1);
            from_register(rn, offset, shape.base);
            c.refill = load && rd == 15;
            return shape;
        }
        if ((w & 0x0d900000) == 0x01000000) { // MRS, MSR
            c.code_s = 1;
            return shape;
        }
        c.code_s = 1;
        // With an immediate operand bit 4 belongs to the immediate, so it means a register shift
        // only when bit 25 is clear.
        if (!((w >> 25) & 1) && ((w >> 4) & 1))
            c.internal = 1; // shift by a register
        const unsigned opcode = (w >> 21) & 15;
        // Opcodes 8 to 11 are the compares and tests, which write no register, so an rd field of
        // 15 there refills nothing.
        c.refill = rd == 15 && (opcode < 8 || opcode > 11);
        return shape;
    }
    case 2:
    case 3: {
        // A register offset with bit 4 set is the undefined instruction space, hence the exception
        // entry.
        if (((w >> 25) & 1) && ((w >> 4) & 1)) {
            c = exception_entry_cycles();
            return shape;
        }
        std::uint32_t offset = 0;
        if ((w >> 24) & 1 && !((w >> 25) & 1))
            offset = (w >> 23) & 1 ? w & 0xfff : 0u - (w & 0xfff);
        transfer(c, load, 0, (w >> 22) & 1 ? 1 : 4, 1);
        from_register(rn, offset, shape.base);
        c.refill = load && rd == 15;
        return shape;
    }
    case 4: {
        const unsigned n = count_bits(w & 0xffff);
        // An empty list counts as one word, which keeps transfer() from being given 0.
        const unsigned words = n ? n : 1;
        // The lowest address: after the base going up, from base - 4n going down.
        const bool before = (w >> 24) & 1, up = (w >> 23) & 1;
        // Registers go to memory upwards from the lowest address in every mode. For four words and
        // a base of 0x1000 that is 0x1000 (after, up), 0x1004 (before, up), 0xff4 (after, down) or
        // 0xff0 (before, down). The downward offsets wrap, and adding the base wraps them back.
        const std::uint32_t lowest = up ? (before ? 4u : 0u) : 0u - 4 * words + (before ? 0u : 4u);
        transfer(c, load, 0, 4, words);
        from_register(rn, lowest, shape.base);
        c.refill = load && ((w >> 15) & 1);
        return shape;
    }
    case 5:
        c.code_s = 1;
        c.refill = true;
        return shape;
    default: // coprocessors (the board has none) and SWI
        c = exception_entry_cycles();
        return shape;
    }
}

CycleShape thumb_shape(std::uint32_t h, std::uint32_t pc)
{
    CycleShape shape;
    CycleCount& c = shape.passed;
    c.code_s = 1;
    // A load or store from r[base] (+ r[index]) + offset.
    auto data = [&](bool load, unsigned base, std::uint32_t offset, unsigned width, unsigned registers) {
        transfer(c, load, offset, width, registers);
        shape.base = static_cast<std::uint8_t>(base);
    };
    switch (h >> 12) {
    case 0x0:
    case 0x1:
    case 0x2:
    case 0x3: return shape;
    case 0x4:
        if ((h >> 10) == 0x10) { // ALU operations
            const unsigned op = (h >> 6) & 15;
            if (op == 2 || op == 3 || op == 4 || op == 7)
                c.internal = 1; // shift by a register
            else if (op == 13)
                shape.multiplier = static_cast<std::uint8_t>(h & 7);
            return shape;
        }
        if ((h >> 10) == 0x11) { // high registers and BX
            const unsigned op = (h >> 8) & 3;
            // Bit 7 is the high bit of rd: 0x46f7 gives 7 | 8 = 15, a write to PC. Op 1 is CMP and
            // writes nothing, and op 3 is BX, which refills whatever rd's bits say.
            const unsigned rd = (h & 7) | ((h >> 4) & 8);
            c.refill = op == 3 || (op != 1 && rd == 15);
            return shape;
        }
        // PC is rounded down to a word: at 0x1002 the pool offset counts from 0x1004. With no base
        // register the address is fixed, so price can fold its cost in.
        transfer(c, true, ((pc + 4) & ~3u) + (h & 0xff) * 4, 4, 1); // LDR from the literal pool
        return shape;
    case 0x5: {
        const unsigned op = (h >> 9) & 7;
        const bool load = op >= 3;
        const unsigned width = op == 0 || op == 3 || op == 4 ? 4 : op == 1 || op == 5 || op == 7 ? 2 : 1;
        data(load, (h >> 3) & 7, 0, width, 1);
        shape.index = static_cast<std::uint8_t>((h >> 6) & 7);
        return shape;
    }
    case 0x6:
    case 0x7: {
        const bool byte = (h >> 12) & 1;
        const std::uint32_t offset = ((h >> 6) & 31) * (byte ? 1 : 4);
        data((h >> 11) & 1, (h >> 3) & 7, offset, byte ? 1 : 4, 1);
        return shape;
    }
    case 0x8: data((h >> 11) & 1, (h >> 3) & 7, ((h >> 6) & 31) * 2, 2, 1); return shape;
    case 0x9: data((h >> 11) & 1, 13, (h & 0xff) * 4, 4, 1); return shape;
    case 0xa: return shape;
    case 0xb:
        if ((h & 0x0600) == 0x0400) { // PUSH, POP
            const bool load = (h >> 11) & 1;
            // Bit 8 adds LR to a PUSH or PC to a POP, so it counts as a register. PUSH of r0 and
            // LR has n = 2 and starts at SP - 8.
            const unsigned n = count_bits(h & 0x1ff);
            data(load, 13, load ? 0 : 0u - 4 * n, 4, n ? n : 1);
            c.refill = load && ((h >> 8) & 1);
            return shape;
        }
        if ((h & 0x0f00) == 0)
            return shape; // ADD/SUB SP
        c = exception_entry_cycles();
        return shape;
    case 0xc: {
        const unsigned n = count_bits(h & 0xff);
        data((h >> 11) & 1, (h >> 8) & 7, 0, 4, n ? n : 1);
        return shape;
    }
    case 0xd: {
        const unsigned cond = (h >> 8) & 15;
        if (cond >= 14) {
            c = exception_entry_cycles(); // SWI and undefined
            return shape;
        }
        shape.cond = static_cast<std::uint8_t>(cond); // failing: 1S, no refill
        c.refill = true;
        return shape;
    }
    case 0xe:
        if ((h >> 11) & 1) {
            c = exception_entry_cycles();
            return shape;
        }
        c.refill = true;
        return shape;
    default: // BL: the first half is 1S, the second 1S and the refill
        c.refill = (h >> 11) & 1;
        return shape;
    }
}

Cycles cached_cycles_of(const CycleCount& c, std::uint32_t pc, unsigned fetch_width, std::uint32_t target,
    unsigned target_width, const AccessCosts& costs, CacheModel& cache)
{
    auto read = [&](std::uint32_t address, unsigned width, bool sequential) {
        return cache.read(address, width, sequential, costs.at(address));
    };
    auto write = [&](std::uint32_t address, unsigned width, bool sequential) {
        return cache.write(address, width, sequential, costs.at(address));
    };
    // The cache's state depends on the order of accesses, so the blocks below must keep theirs:
    // code, data, internal, refill.
    const std::uint32_t fetch = pc + 2 * fetch_width;
    Cycles total = 0;
    for (unsigned i = 0; i < c.code_s; ++i)
        total += read(fetch + i * fetch_width, fetch_width, true);
    for (unsigned i = 0; i < c.code_n; ++i)
        total += read(fetch, fetch_width, false);
    if (c.data_kind == DataKind::SWAP) {
        total += read(c.data_address, c.data_width, false);
        total += write(c.data_address, c.data_width, false);
    } else {
        const unsigned accesses = c.data_n + c.data_s;
        for (unsigned i = 0; i < accesses; ++i) {
            const std::uint32_t address = c.data_address + i * c.data_width;
            // The first data_n accesses are N and the rest S, each one width further on.
            const bool sequential = i >= c.data_n;
            total += c.data_kind == DataKind::STORE ? write(address, c.data_width, sequential)
                                                    : read(address, c.data_width, sequential);
        }
    }
    cache.internal(c.internal);
    total += c.internal;
    if (c.refill) {
        total += read(target, target_width, false);
        total += read(target + target_width, target_width, true);
    }
    return total;
}

CycleCount evaluate(const CycleShape& shape, const std::uint32_t* r, std::uint32_t cpsr)
{
    // A failed condition starts from an empty count, which drops the data accesses, internal
    // cycles and refill.
    if (!condition_passes(shape.cond, cpsr)) {
        CycleCount c;
        c.code_s = 1;
        return c;
    }
    // Works on a copy, so the shape can be evaluated again with other registers.
    CycleCount c = shape.passed;
    if (shape.base != CycleShape::NO_REGISTER)
        c.data_address += r[shape.base];
    if (shape.index != CycleShape::NO_REGISTER)
        c.data_address += r[shape.index];
    if (shape.multiplier != CycleShape::NO_REGISTER)
        c.internal = static_cast<std::uint8_t>(
            c.internal + multiply_cycles(r[shape.multiplier], shape.signed_multiplier));
    return c;
}

InstructionCost price(
    const CycleShape& shape, std::uint32_t pc, unsigned fetch_width, const AccessCosts& costs)
{
    const CycleCount& c = shape.passed;
    const AccessCost& code = costs.at(pc);
    InstructionCost cost;
    cost.version = costs.version();
    cost.cond = shape.cond;
    // These three are set before data_cycles is called below, which reads them from `cost`.
    cost.data_n = c.data_n;
    cost.data_s = c.data_s;
    cost.data_width = c.data_width;
    cost.failed = static_cast<std::uint16_t>(code.sequential(fetch_width));
    Cycles passed = c.code_s * Cycles { code.sequential(fetch_width) }
        + c.code_n * Cycles { code.non_sequential(fetch_width) } + c.internal;
    if (c.data_n | c.data_s) {
        // A fixed address is priced now and DATA is left clear, so passed_cycles does not add it a
        // second time.
        if (shape.base == CycleShape::NO_REGISTER) {
            passed += data_cycles(cost, c.data_address, costs);
        } else {
            cost.dynamic |= InstructionCost::DATA;
            cost.offset = c.data_address;
            cost.base = shape.base;
            if (shape.index != CycleShape::NO_REGISTER) {
                cost.dynamic |= InstructionCost::INDEXED;
                cost.index = shape.index;
            }
        }
    }
    if (shape.multiplier != CycleShape::NO_REGISTER) {
        cost.dynamic |= InstructionCost::MULTIPLY;
        cost.multiplier = shape.multiplier;
        cost.signed_multiplier = shape.signed_multiplier;
    }
    // The target is not known here, so `passed` leaves the refill out and whoever uses the cost
    // must add it.
    if (c.refill)
        cost.dynamic |= InstructionCost::REFILL;
    cost.passed = static_cast<std::uint16_t>(passed);
    return cost;
}

CycleCount arm_cycles(std::uint32_t w, std::uint32_t pc, const std::uint32_t* r, std::uint32_t cpsr)
{
    // r[15] is never read, as arm_shape works out PC operands from `pc`.
    return evaluate(arm_shape(w, pc), r, cpsr);
}

CycleCount thumb_cycles(std::uint32_t h, std::uint32_t pc, const std::uint32_t* r, std::uint32_t cpsr)
{
    return evaluate(thumb_shape(h, pc), r, cpsr);
}

} // namespace board::arm
