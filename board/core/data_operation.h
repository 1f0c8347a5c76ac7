// The sixteen ARM data-processing operations on their two operands, and the flags an S
// form sets: shared by the instruction handlers and the compiled loops.
#pragma once

#include <cstdint>

#include "alu.h"

namespace board::arm {

enum DataOpcode : unsigned { AND, EOR, SUB, RSB, ADD, ADC, SBC, RSC, TST, TEQ, CMP, CMN, ORR, MOV, BIC, MVN };

constexpr bool is_test(unsigned opcode)
{
    return opcode >= TST && opcode <= CMN;
}
constexpr bool is_logical(unsigned opcode)
{
    return opcode == AND || opcode == EOR || opcode == TST || opcode == TEQ || opcode == ORR || opcode == MOV
        || opcode == BIC || opcode == MVN;
}

// The result of the operation; `flags` gets N, Z, C and V from the arithmetic ones.
template <unsigned OPCODE>
inline std::uint32_t data_operation(
    std::uint32_t a, std::uint32_t b, std::uint32_t cpsr, std::uint32_t& flags)
{
    const std::uint32_t c_in = (cpsr >> 29) & 1;
    switch (OPCODE) {
    case AND:
    case TST: return a & b;
    case EOR:
    case TEQ: return a ^ b;
    case SUB:
    case CMP: return add_with_flags(a, ~b, 1, flags);
    case RSB: return add_with_flags(b, ~a, 1, flags);
    case ADD:
    case CMN: return add_with_flags(a, b, 0, flags);
    case ADC: return add_with_flags(a, b, c_in, flags);
    case SBC: return add_with_flags(a, ~b, c_in, flags);
    case RSC: return add_with_flags(b, ~a, c_in, flags);
    case ORR: return a | b;
    case MOV: return b;
    case BIC: return a & ~b;
    default: return ~b; // MVN
    }
}

// An S form's flags: the logical operations take C from the shifter, the arithmetic ones
// all four from the operation.
template <unsigned OPCODE>
inline void set_data_flags(
    std::uint32_t& cpsr, std::uint32_t result, std::uint32_t shifter_carry, std::uint32_t flags)
{
    if constexpr (is_logical(OPCODE))
        set_nzc(cpsr, result, shifter_carry);
    else
        set_nzcv(cpsr, flags);
}

} // namespace board::arm
