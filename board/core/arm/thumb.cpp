// The Thumb instruction set of ARMv4T: decoder and handlers, by format.
//
// Choices for unpredictable encodings, as in ARM state: a write to PC ignores bit 0, POP
// and LDMIA into PC stay in Thumb state, an empty register list (PUSH and POP too)
// transfers PC and moves the base by 64, MUL leaves C as it was, the hi-register forms
// with both registers low and BX with H1 set behave as their defined forms, and the ARMv5
// encodings (BLX, BKPT) are undefined.
#include "board/core/alu.h"
#include "core.h"

namespace board::arm {

namespace {

// Register fields in Thumb are three bits wide, so the result is 0 to 7 and indexes r0-r7 without
// a range check. Forms that reach r8-r15 build their numbers themselves, in hi_register_op.
std::uint32_t low(std::uint32_t op, unsigned at)
{
    return (op >> at) & 7;
}

// The shift type is fixed at decode, while the amount, 0 to 31, comes from bits 6-10. `carry` goes
// in holding the current C in its CPSR position, because a shift such as LSL #0 moves no bit out
// and must leave C as it was.
template <Shift TYPE> void shift_immediate(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    std::uint32_t carry = core.regs.cpsr & FLAG_C;
    std::uint32_t result = shift_by_immediate(TYPE, r[low(op, 3)], (op >> 6) & 31, carry);
    r[low(op, 0)] = result;
    set_nzc(core.regs.cpsr, result, carry);
}

// Subtraction is done as a + ~b + 1, so C comes out set when there was no borrow: 5 - 3 is 5 +
// 0xfffffffc + 1, which gives 2 with a carry out. Both operands are read before the destination is
// written, so it may be one of them.
template <bool SUBTRACT, bool IMMEDIATE> void add_subtract(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    std::uint32_t a = r[low(op, 3)];
    std::uint32_t b = IMMEDIATE ? low(op, 6) : r[low(op, 6)];
    std::uint32_t flags;
    r[low(op, 0)] = SUBTRACT ? add_with_flags(a, ~b, 1, flags) : add_with_flags(a, b, 0, flags);
    set_nzcv(core.regs.cpsr, flags);
}

enum ImmediateOp { MOV_IMMEDIATE, CMP_IMMEDIATE, ADD_IMMEDIATE, SUB_IMMEDIATE };

template <ImmediateOp OP> void immediate_op(Core& core, std::uint32_t op)
{
    std::uint32_t& rd = core.regs.r[low(op, 8)];
    std::uint32_t imm = op & 0xff, flags;
    std::uint32_t& cpsr = core.regs.cpsr;
    switch (OP) {
    case MOV_IMMEDIATE:
        // MOV leaves early because it changes only N and Z; `flags` has no value on this path and
        // must not reach set_nzcv.
        rd = imm;
        set_nz(cpsr, imm);
        return;
    case CMP_IMMEDIATE: add_with_flags(rd, ~imm, 1, flags); break;
    case ADD_IMMEDIATE: rd = add_with_flags(rd, imm, 0, flags); break;
    case SUB_IMMEDIATE: rd = add_with_flags(rd, ~imm, 1, flags); break;
    }
    set_nzcv(cpsr, flags);
}

void alu(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    std::uint32_t& cpsr = core.regs.cpsr;
    std::uint32_t& d = r[low(op, 0)];
    // Copied, while `d` is a reference: when both fields name the same register, writing `d` must
    // not change the operand.
    const std::uint32_t s = r[low(op, 3)];
    // The same C flag in two forms: 0 or 1 as an addend for ADC and SBC, and in its CPSR position
    // for the shifts to keep or replace.
    const std::uint32_t c_in = (cpsr >> 29) & 1;
    std::uint32_t carry = cpsr & FLAG_C, flags;
    switch ((op >> 6) & 15) {
    case 0x0: set_nz(cpsr, d &= s); return;
    case 0x1: set_nz(cpsr, d ^= s); return;
    // Only the low byte of the register counts as the shift amount, so 0x101 shifts by 1. The
    // shifts break out to the shared flag update at the end; the other operations set their own
    // flags and return.
    case 0x2: d = shift_by_register(LSL, d, s & 0xff, carry); break;
    case 0x3: d = shift_by_register(LSR, d, s & 0xff, carry); break;
    case 0x4: d = shift_by_register(ASR, d, s & 0xff, carry); break;
    case 0x5: d = add_with_flags(d, s, c_in, flags); return set_nzcv(cpsr, flags);
    // SBC takes C as "no borrow": with C clear, 5 - 3 becomes 5 + 0xfffffffc + 0 = 1.
    case 0x6: d = add_with_flags(d, ~s, c_in, flags); return set_nzcv(cpsr, flags);
    case 0x7: d = shift_by_register(ROR, d, s & 0xff, carry); break;
    case 0x8: set_nz(cpsr, d & s); return;
    case 0x9: d = add_with_flags(0, ~s, 1, flags); return set_nzcv(cpsr, flags);
    case 0xa: add_with_flags(d, ~s, 1, flags); return set_nzcv(cpsr, flags);
    case 0xb: add_with_flags(d, s, 0, flags); return set_nzcv(cpsr, flags);
    case 0xc: set_nz(cpsr, d |= s); return;
    case 0xd: set_nz(cpsr, d *= s); return;
    case 0xe: set_nz(cpsr, d &= ~s); return;
    default: set_nz(cpsr, d = ~s); return;
    }
    set_nzc(cpsr, d, carry); // the shifts
}

void hi_register_op(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    // Bit 7 is the top bit of the destination number and is moved down to bit 3; the source's four
    // bits are already together. For 0x4687, d is 7 | 8 = 15 and s is 0: a move of r0 into PC.
    const unsigned d = (op & 7) | ((op >> 4) & 8), s = (op >> 3) & 15;
    std::uint32_t flags;
    switch ((op >> 8) & 3) {
    // ADD and MOV go through write_reg since the destination may be PC, and neither touches the
    // flags; of these forms only CMP does.
    case 0: core.write_reg(d, r[d] + r[s]); break;
    case 1:
        add_with_flags(r[d], ~r[s], 1, flags);
        set_nzcv(core.regs.cpsr, flags);
        break;
    case 2: core.write_reg(d, r[s]); break;
    default: {
        // BX: bit 0 of the target chooses the state and is never part of the address. An even
        // target clears T and is cut to a word boundary for ARM code, and CPSR_WRITTEN records
        // that the CPSR changed.
        std::uint32_t target = r[s];
        if (target & 1) {
            core.jump(target & ~1u);
        } else {
            core.regs.cpsr &= ~FLAG_T;
            core.flags |= Core::CPSR_WRITTEN;
            core.jump(target & ~3u);
        }
    }
    }
}

void load_pc_relative(Core& core, std::uint32_t op)
{
    std::uint32_t value;
    // The base is rounded down to a word because the instruction may sit on an odd halfword: at
    // 0x102, PC reads as 0x106 and the base is 0x104. A failed load leaves the register alone.
    if (core.load_word((core.regs.r[15] & ~3u) + (op & 0xff) * 4, value))
        core.regs.r[low(op, 8)] = value;
}

enum TransferKind { STR, STRH, STRB, LDRSB, LDR, LDRH, LDRB, LDRSH };

// `rd` is a reference but the address is a value worked out beforehand, so a load may overwrite
// its own base register. Each load goes through `value` and reaches `rd` only on success, which
// keeps the old contents after an abort.
template <TransferKind KIND> void transfer(Core& core, std::uint32_t address, std::uint32_t& rd)
{
    std::uint32_t value;
    switch (KIND) {
    case STR: core.store_word(address, rd); return;
    case STRH: core.store_half(address, rd); return;
    case STRB: core.store_byte(address, rd); return;
    case LDR:
        if (core.load_word(address, value))
            rd = value;
        return;
    case LDRH:
        if (core.load_half(address, value))
            rd = value;
        return;
    case LDRB:
        if (core.load_byte(address, value))
            rd = value;
        return;
    case LDRSB:
        // Sign extension by way of int8_t: a byte of 0x80 becomes 0xffffff80.
        if (core.load_byte(address, value))
            rd = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
        return;
    case LDRSH:
        if (core.load_signed_half(address, value))
            rd = value;
        return;
    }
}

template <TransferKind KIND> void transfer_register_offset(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    transfer<KIND>(core, r[low(op, 3)] + r[low(op, 6)], r[low(op, 0)]);
}

// The five-bit offset counts units of the transfer size, so words reach 124 bytes past the base,
// halfwords 62 and bytes 31.
template <TransferKind KIND, unsigned SCALE> void transfer_immediate_offset(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    transfer<KIND>(core, r[low(op, 3)] + ((op >> 6) & 31) * SCALE, r[low(op, 0)]);
}

template <TransferKind KIND> void transfer_sp_relative(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    transfer<KIND>(core, r[13] + (op & 0xff) * 4, r[low(op, 8)]);
}

template <bool FROM_SP> void load_address(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    // Only PC is rounded down to a word; SP is used as it stands. The flags are not changed.
    r[low(op, 8)] = (FROM_SP ? r[13] : r[15] & ~3u) + (op & 0xff) * 4;
}

void adjust_sp(Core& core, std::uint32_t op)
{
    // Seven bits of magnitude in words, with bit 7 as a separate sign rather than two's
    // complement: 0xb082 gives 8 and lowers SP by 8.
    std::uint32_t offset = (op & 0x7f) * 4;
    core.regs.r[13] += (op & 0x80) ? 0u - offset : offset;
}

// Stores `list` (bit 15 standing for the extra register `extra`) upwards from `address`.
bool store_list(Core& core, std::uint32_t address, std::uint32_t list, unsigned base, std::uint32_t new_base)
{
    std::uint32_t* r = core.regs.r;
    // True when no listed register is below the base. A listed base is then stored with its old
    // value, otherwise with the new one: with base r1, {r1, r2} stores the old r1 and {r0, r1} the
    // new. The caller must therefore write the base back only afterwards. PUSH passes 16, which no
    // index matches.
    const bool base_first = (list & ((1u << base) - 1)) == 0;
    for (unsigned i = 0; i < 16; ++i) {
        if (!(list & (1u << i)))
            continue;
        std::uint32_t value = i == 15 ? core.pc + 6 : (i == base && !base_first) ? new_base : r[i];
        // Stops at the first failed store; the words already written stay in memory.
        if (!core.store_word(address, value))
            return false;
        address += 4;
    }
    return true;
}

// Collects the words in `values` instead of the registers, so that an abort halfway leaves every
// listed register as it was. Slots outside the list stay unset.
bool load_list(Core& core, std::uint32_t address, std::uint32_t list, std::uint32_t values[16])
{
    for (unsigned i = 0; i < 16; ++i) {
        if (!(list & (1u << i)))
            continue;
        if (!core.load_aligned_word(address, values[i]))
            return false;
        address += 4;
    }
    return true;
}

// For use only after load_list succeeded with the same list. PC comes last, through set_pc, as it
// redirects execution.
void set_loaded(Core& core, std::uint32_t list, const std::uint32_t values[16])
{
    for (unsigned i = 0; i < 15; ++i) {
        if (list & (1u << i))
            core.regs.r[i] = values[i];
    }
    if (list & (1u << 15))
        core.set_pc(values[15]);
}

// The bytes a list moves SP by; an empty list stands for PC alone and moves it by 64.
std::uint32_t list_bytes(std::uint32_t& list)
{
    if (!list) {
        // Changes the caller's list too, so this must run before the list is transferred.
        list = 1u << 15;
        return 0x40;
    }
    return 4 * static_cast<std::uint32_t>(__builtin_popcount(list));
}

void push(Core& core, std::uint32_t op)
{
    // Bit 8 adds LR, register 14. Registers are stored upwards from the lowered SP: 0xb510 lowers
    // it by 8, then puts r4 at SP and LR at SP + 4.
    std::uint32_t list = (op & 0xff) | ((op & 0x100) ? 1u << 14 : 0);
    std::uint32_t sp = core.regs.r[13] - list_bytes(list);
    store_list(core, sp, list, 16, 0);
    core.regs.r[13] = sp; // written back even after an abort, as on the ARM7TDMI
}

void pop(Core& core, std::uint32_t op)
{
    // Here bit 8 stands for PC, not LR as in PUSH, so a pop can return from a function.
    std::uint32_t list = (op & 0xff) | ((op & 0x100) ? 1u << 15 : 0);
    std::uint32_t values[16];
    std::uint32_t sp = core.regs.r[13];
    const std::uint32_t bytes = list_bytes(list);
    const bool done = load_list(core, sp, list, values);
    core.regs.r[13] = sp + bytes; // after an abort too: only the loaded registers keep theirs
    if (done)
        set_loaded(core, list, values);
}

template <bool LOAD> void multiple(Core& core, std::uint32_t op)
{
    const unsigned base = low(op, 8);
    std::uint32_t list = op & 0xff;
    const std::uint32_t start = core.regs.r[base];
    const std::uint32_t end = start + list_bytes(list);
    if constexpr (LOAD) {
        std::uint32_t values[16];
        const bool done = load_list(core, start, list, values);
        core.regs.r[base] = end; // after an abort too: only the loaded registers keep theirs
        // Follows the write-back, so a base that is also in the list ends with the loaded value,
        // not `end`.
        if (done)
            set_loaded(core, list, values);
    } else {
        store_list(core, start, list, base, end);
        core.regs.r[base] = end;
    }
}

void conditional_branch(Core& core, std::uint32_t op)
{
    if (!condition_passes((op >> 8) & 15, core.regs.cpsr))
        return;
    // The signed byte counts halfwords from PC, which reads 4 past the instruction: 0xfe is -2, so
    // -4, a branch to itself.
    std::uint32_t target
        = core.regs.r[15] + static_cast<std::uint32_t>(static_cast<std::int8_t>(op & 0xff) * 2);
    core.jump(target);
    core.branch_backwards_check(target);
}

void branch(Core& core, std::uint32_t op)
{
    // The left shift brings the offset's sign bit, bit 10, to bit 31; shifting back by one less
    // extends the sign and leaves the offset doubled, as it counts halfwords.
    std::uint32_t offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(op << 21) >> 20);
    std::uint32_t target = core.regs.r[15] + offset;
    core.jump(target);
    core.branch_backwards_check(target);
}

// First half of BL: leaves PC plus the upper offset, in units of 4096 bytes, in LR. Since the
// partial target lives in a register, the two halves can run as separate instructions.
void branch_link_high(Core& core, std::uint32_t op)
{
    std::uint32_t offset = static_cast<std::uint32_t>(static_cast<std::int32_t>(op << 21) >> 9);
    core.regs.r[14] = core.regs.r[15] + offset;
}

void branch_link_low(Core& core, std::uint32_t op)
{
    // LR must be read before the return address replaces it. For 0xf000, 0xf802 at 0x1000, the
    // first half leaves 0x1004, the target is 0x1008 and LR becomes 0x1005, whose set bit 0 makes
    // a BX LR return in Thumb state.
    std::uint32_t target = core.regs.r[14] + (op & 0x7ff) * 2;
    core.regs.r[14] = (core.pc + 2) | 1;
    core.jump(target & ~1u);
}

void software_interrupt(Core& core, std::uint32_t)
{
    core.software_interrupt();
}

void undefined(Core& core, std::uint32_t)
{
    core.undefined();
}

// The top five bits select the format and further bits the variant, which is bound as a template
// argument so that the handler need not test it again. Expects a plain halfword: any higher bits
// would spoil the first switch.
Handler decode_handler(std::uint32_t op)
{
    switch (op >> 11) {
    case 0x00: return shift_immediate<LSL>;
    case 0x01: return shift_immediate<LSR>;
    case 0x02: return shift_immediate<ASR>;
    case 0x03:
        switch ((op >> 9) & 3) {
        case 0: return add_subtract<false, false>;
        case 1: return add_subtract<true, false>;
        case 2: return add_subtract<false, true>;
        default: return add_subtract<true, true>;
        }
    case 0x04: return immediate_op<MOV_IMMEDIATE>;
    case 0x05: return immediate_op<CMP_IMMEDIATE>;
    case 0x06: return immediate_op<ADD_IMMEDIATE>;
    case 0x07: return immediate_op<SUB_IMMEDIATE>;
    case 0x08:
        if (op & 0x400)
            return hi_register_op;
        return alu;
    case 0x09: return load_pc_relative;
    case 0x0a:
    case 0x0b:
        // Bit 11 is the lowest of the five bits already switched on, so both cases share this
        // three-bit field.
        switch ((op >> 9) & 7) {
        case 0: return transfer_register_offset<STR>;
        case 1: return transfer_register_offset<STRH>;
        case 2: return transfer_register_offset<STRB>;
        case 3: return transfer_register_offset<LDRSB>;
        case 4: return transfer_register_offset<LDR>;
        case 5: return transfer_register_offset<LDRH>;
        case 6: return transfer_register_offset<LDRB>;
        default: return transfer_register_offset<LDRSH>;
        }
    case 0x0c: return transfer_immediate_offset<STR, 4>;
    case 0x0d: return transfer_immediate_offset<LDR, 4>;
    case 0x0e: return transfer_immediate_offset<STRB, 1>;
    case 0x0f: return transfer_immediate_offset<LDRB, 1>;
    case 0x10: return transfer_immediate_offset<STRH, 2>;
    case 0x11: return transfer_immediate_offset<LDRH, 2>;
    case 0x12: return transfer_sp_relative<STR>;
    case 0x13: return transfer_sp_relative<LDR>;
    case 0x14: return load_address<false>;
    case 0x15: return load_address<true>;
    case 0x16:
    case 0x17:
        switch ((op >> 8) & 0xf) {
        case 0x0: return adjust_sp;
        // The two values differ in bit 8, which push reads itself; the same holds for pop.
        case 0x4:
        case 0x5: return push;
        case 0xc:
        case 0xd: return pop;
        default: return undefined;
        }
    case 0x18: return multiple<false>;
    case 0x19: return multiple<true>;
    case 0x1a:
    case 0x1b:
        switch ((op >> 8) & 0xf) {
        // The condition field's last two values are not conditions: 0xe is undefined and 0xf is
        // SWI, so conditional_branch sees only 0 to 13.
        case 0xe: return undefined;
        case 0xf: return software_interrupt;
        default: return conditional_branch;
        }
    case 0x1c: return branch;
    case 0x1d: return undefined;
    case 0x1e: return branch_link_high;
    default: return branch_link_low;
    }
}

} // namespace

// Keeps the halfword beside the handler because handlers extract their register and offset fields
// from it on each run. Nothing here depends on the address, so PC-relative forms work theirs out
// when they run.
Decoded decode_thumb(std::uint32_t halfword)
{
    Decoded decoded;
    decoded.handler = decode_handler(halfword);
    decoded.op = halfword;
    return decoded;
}

} // namespace board::arm
