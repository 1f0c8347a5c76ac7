// ARM data processing: sixteen operations, each with an immediate, an immediate-shifted
// register or a register-shifted register operand, with or without S. One handler per
// combination, picked at decode time.
#include "alu.h"
#include "arm_handlers.h"
#include "core.h"

namespace board::arm {

namespace {

enum Operand { IMMEDIATE, IMMEDIATE_SHIFT, REGISTER_SHIFT };
// The order is the instruction's own four-bit opcode field, so a value indexes PICKERS directly,
// and TST to CMN, 8 to 11, form the range is_test checks.
enum Opcode : unsigned { AND, EOR, SUB, RSB, ADD, ADC, SBC, RSC, TST, TEQ, CMP, CMN, ORR, MOV, BIC, MVN };

constexpr bool is_test(unsigned opcode)
{
    return opcode >= TST && opcode <= CMN;
}
// These take C from the shifter and leave V alone; the other eight take all four flags from the
// adder.
constexpr bool is_logical(unsigned opcode)
{
    return opcode == AND || opcode == EOR || opcode == TST || opcode == TEQ || opcode == ORR || opcode == MOV
        || opcode == BIC || opcode == MVN;
}

template <unsigned OPCODE, bool S, Operand KIND, std::uint32_t SHIFT>
void data_processing(Core& core, std::uint32_t op)
{
    Registers& regs = core.regs;
    // Starts as the present C, so an operand that is not shifted leaves C unchanged after a
    // logical operation with S.
    std::uint32_t carry = regs.cpsr & FLAG_C;
    const unsigned n = (op >> 16) & 15;
    std::uint32_t a = regs.r[n];
    std::uint32_t b;
    if constexpr (KIND == IMMEDIATE) {
        // The four-bit rotate field counts in twos, and shifting by 7 instead of 8 doubles it: low
        // bits 0x4ff give a rotate of 8, b = 0xff000000 and a carry set from bit 31.
        unsigned rotate = (op >> 7) & 30;
        b = rotate_right(op & 0xff, rotate);
        if (rotate)
            carry = b & 0x80000000u ? FLAG_C : 0;
    } else if constexpr (KIND == IMMEDIATE_SHIFT) {
        b = shift_by_immediate(SHIFT, regs.r[op & 15], (op >> 7) & 31, carry);
    } else {
        // The shift amount is read a cycle later: PC as an operand reads 12 ahead.
        const unsigned m = op & 15;
        std::uint32_t rm = m == 15 ? core.pc + 12 : regs.r[m];
        if (n == 15)
            a = core.pc + 12;
        b = shift_by_register(SHIFT, rm, regs.r[(op >> 8) & 15] & 0xff, carry);
    }

    std::uint32_t result = 0, flags = 0;
    const std::uint32_t c_in = (regs.cpsr >> 29) & 1;
    switch (OPCODE) {
    case AND:
    case TST: result = a & b; break;
    case EOR:
    case TEQ: result = a ^ b; break;
    case SUB:
    // Subtraction is a + ~b + 1, so C ends up set when there is no borrow: 5 - 3 is 5 + 0xfffffffc
    // + 1, which leaves 2 and carries out.
    case CMP: result = add_with_flags(a, ~b, 1, flags); break;
    case RSB: result = add_with_flags(b, ~a, 1, flags); break;
    case ADD:
    case CMN: result = add_with_flags(a, b, 0, flags); break;
    case ADC: result = add_with_flags(a, b, c_in, flags); break;
    case SBC: result = add_with_flags(a, ~b, c_in, flags); break;
    case RSC: result = add_with_flags(b, ~a, c_in, flags); break;
    case ORR: result = a | b; break;
    case MOV: result = b; break;
    case BIC: result = a & ~b; break;
    case MVN: result = ~b; break;
    }

    const unsigned d = (op >> 12) & 15;
    if constexpr (!is_test(OPCODE)) {
        // A result for PC is a jump. With S it goes through return_from_exception, and the early
        // return keeps the code below from setting flags from the result.
        if (d == 15) {
            if constexpr (S)
                core.return_from_exception(result);
            else
                core.set_pc(result);
            return;
        }
        regs.r[d] = result;
    }
    if constexpr (S) {
        if constexpr (is_logical(OPCODE))
            set_nzc(regs.cpsr, result, carry);
        else
            set_nzcv(regs.cpsr, flags);
    }
}

// The shift type is a template argument too, so that each handler's shifter is one path.
template <unsigned OPCODE, bool S, Operand KIND> Handler pick_shift(std::uint32_t word)
{
    switch ((word >> 5) & 3) {
    case LSL: return conditional<data_processing<OPCODE, S, KIND, LSL>>(word);
    case LSR: return conditional<data_processing<OPCODE, S, KIND, LSR>>(word);
    case ASR: return conditional<data_processing<OPCODE, S, KIND, ASR>>(word);
    default: return conditional<data_processing<OPCODE, S, KIND, ROR>>(word);
    }
}

template <unsigned OPCODE, bool S> Handler pick_operand(std::uint32_t word)
{
    // No register is shifted here, so LSL only fills the template parameter.
    if (word & (1u << 25))
        return conditional<data_processing<OPCODE, S, IMMEDIATE, LSL>>(word);
    if (word & (1u << 4))
        return pick_shift<OPCODE, S, REGISTER_SHIFT>(word);
    return pick_shift<OPCODE, S, IMMEDIATE_SHIFT>(word);
}

template <unsigned OPCODE> Handler pick_s(std::uint32_t word)
{
    // Test operations always set flags (their S=0 forms are other instructions).
    if (is_test(OPCODE) || (word & (1u << 20)))
        return pick_operand<OPCODE, true>(word);
    return pick_operand<OPCODE, false>(word);
}

using Picker = Handler (*)(std::uint32_t);
constexpr Picker PICKERS[16] = { pick_s<AND>, pick_s<EOR>, pick_s<SUB>, pick_s<RSB>, pick_s<ADD>, pick_s<ADC>,
    pick_s<SBC>, pick_s<RSC>, pick_s<TST>, pick_s<TEQ>, pick_s<CMP>, pick_s<CMN>, pick_s<ORR>, pick_s<MOV>,
    pick_s<BIC>, pick_s<MVN> };

} // namespace

// Traced for 0xe2544001 (subs r4, r4, #1): bits 24-21 are 2, so pick_s<SUB>; bit 20 is set, so S;
// bit 25 is set, so IMMEDIATE. Bits 7 and 4 are not tested together, so multiplies and halfword
// transfers, which share this encoding space, must be sorted out before the call.
Handler arm_data_processing(std::uint32_t word)
{
    return PICKERS[(word >> 21) & 15](word);
}

} // namespace board::arm
