// The forms of data-processing and single-transfer (LDR/STR/LDRB/STRB) words, read once
// and handed on as template arguments, so that each function a form picks computes only
// its own operand and addressing. The instruction handlers and the compiled loop steps
// pick from the same forms: a Family names the function for a form,
//     Family::template data<OPCODE, S, KIND, SHIFT>(word)
//     Family::template transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, MODE>(word)
// and returns it.
#pragma once

#include <cstdint>

#include "board/core/alu.h"
#include "board/core/data_operation.h"

namespace board::arm {

// A data-processing instruction's second operand.
enum Operand { IMMEDIATE, IMMEDIATE_SHIFT, REGISTER_SHIFT };

// A single transfer's addressing: pre- or post-indexed, offset added or subtracted, base
// written back.
enum Addressing : unsigned { POST = 0, PRE = 1, DOWN = 0, UP = 2, WRITE_BACK = 4 };

namespace forms {

template <class Family, unsigned OPCODE, bool S, Operand KIND> auto data_shift(std::uint32_t word)
{
    switch ((word >> 5) & 3) {
    case LSL: return Family::template data<OPCODE, S, KIND, LSL>(word);
    case LSR: return Family::template data<OPCODE, S, KIND, LSR>(word);
    case ASR: return Family::template data<OPCODE, S, KIND, ASR>(word);
    default: return Family::template data<OPCODE, S, KIND, ROR>(word);
    }
}

template <class Family, unsigned OPCODE, bool S> auto data_operand(std::uint32_t word)
{
    if (word & (1u << 25))
        return Family::template data<OPCODE, S, IMMEDIATE, LSL>(word);
    if (word & (1u << 4))
        return data_shift<Family, OPCODE, S, REGISTER_SHIFT>(word);
    return data_shift<Family, OPCODE, S, IMMEDIATE_SHIFT>(word);
}

template <class Family, unsigned OPCODE> auto data_s(std::uint32_t word)
{
    // Test operations always set flags (their S=0 forms are other instructions).
    if (is_test(OPCODE) || (word & (1u << 20)))
        return data_operand<Family, OPCODE, true>(word);
    return data_operand<Family, OPCODE, false>(word);
}

template <class Family, bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT>
auto transfer_addressing(std::uint32_t word)
{
    const bool up = word & (1u << 23);
    if (!(word & (1u << 24))) // post-indexed: always written back
        return up
            ? Family::template transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, POST | UP | WRITE_BACK>(word)
            : Family::template transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, POST | DOWN | WRITE_BACK>(word);
    if (word & (1u << 21))
        return up
            ? Family::template transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, PRE | UP | WRITE_BACK>(word)
            : Family::template transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, PRE | DOWN | WRITE_BACK>(word);
    return up ? Family::template transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, PRE | UP>(word)
              : Family::template transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, PRE | DOWN>(word);
}

template <class Family, bool LOAD, bool BYTE> auto transfer_offset(std::uint32_t word)
{
    if (!(word & (1u << 25)))
        return transfer_addressing<Family, LOAD, BYTE, false, LSL>(word);
    switch ((word >> 5) & 3) {
    case LSL: return transfer_addressing<Family, LOAD, BYTE, true, LSL>(word);
    case LSR: return transfer_addressing<Family, LOAD, BYTE, true, LSR>(word);
    case ASR: return transfer_addressing<Family, LOAD, BYTE, true, ASR>(word);
    default: return transfer_addressing<Family, LOAD, BYTE, true, ROR>(word);
    }
}

} // namespace forms

// The Family's function for a data-processing word's form.
template <class Family> auto pick_data_form(std::uint32_t word)
{
    using Picker = decltype(&forms::data_s<Family, AND>);
    static constexpr Picker PICKERS[16] = { forms::data_s<Family, AND>, forms::data_s<Family, EOR>,
        forms::data_s<Family, SUB>, forms::data_s<Family, RSB>, forms::data_s<Family, ADD>,
        forms::data_s<Family, ADC>, forms::data_s<Family, SBC>, forms::data_s<Family, RSC>,
        forms::data_s<Family, TST>, forms::data_s<Family, TEQ>, forms::data_s<Family, CMP>,
        forms::data_s<Family, CMN>, forms::data_s<Family, ORR>, forms::data_s<Family, MOV>,
        forms::data_s<Family, BIC>, forms::data_s<Family, MVN> };
    return PICKERS[(word >> 21) & 15](word);
}

// The Family's function for a single transfer word's form.
template <class Family> auto pick_transfer_form(std::uint32_t word)
{
    const bool load = word & (1u << 20), byte = word & (1u << 22);
    if (load)
        return byte ? forms::transfer_offset<Family, true, true>(word)
                    : forms::transfer_offset<Family, true, false>(word);
    return byte ? forms::transfer_offset<Family, false, true>(word)
                : forms::transfer_offset<Family, false, false>(word);
}

} // namespace board::arm
