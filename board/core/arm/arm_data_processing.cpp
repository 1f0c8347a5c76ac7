// ARM data processing: sixteen operations, each with an immediate, an immediate-shifted
// register or a register-shifted register operand, with or without S. One handler per
// combination, picked at decode time.
#include "arm_handlers.h"
#include "board/core/data_operation.h"
#include "core.h"
#include "instruction_forms.h"

namespace board::arm {

namespace {

template <unsigned OPCODE, bool S, Operand KIND, std::uint32_t SHIFT>
void data_processing(Core& core, std::uint32_t op)
{
    Registers& regs = core.regs;
    std::uint32_t carry = regs.cpsr & FLAG_C;
    const unsigned n = (op >> 16) & 15;
    std::uint32_t a = regs.r[n];
    std::uint32_t b;
    if constexpr (KIND == IMMEDIATE) {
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

    std::uint32_t flags = 0;
    const std::uint32_t result = data_operation<OPCODE>(a, b, regs.cpsr, flags);

    const unsigned d = (op >> 12) & 15;
    if constexpr (!is_test(OPCODE)) {
        if (d == 15) {
            if constexpr (S)
                core.return_from_exception(result);
            else
                core.set_pc(result);
            return;
        }
        regs.r[d] = result;
    }
    if constexpr (S)
        set_data_flags<OPCODE>(regs.cpsr, result, carry, flags);
}

// The shift type is a template argument too, so that each handler's shifter is one path.
struct Handlers {
    template <unsigned OPCODE, bool S, Operand KIND, std::uint32_t SHIFT>
    static Handler data(std::uint32_t word)
    {
        return conditional<data_processing<OPCODE, S, KIND, SHIFT>>(word);
    }
};

} // namespace

Handler arm_data_processing(std::uint32_t word)
{
    return pick_data_form<Handlers>(word);
}

} // namespace board::arm
