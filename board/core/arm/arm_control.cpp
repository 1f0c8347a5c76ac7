// ARM branches (B, BL, BX), the status-register moves (MRS, MSR), SWI and the
// undefined instructions (coprocessor instructions among them: the ARM7TDMI has none).
#include "arm_handlers.h"
#include "board/core/alu.h"
#include "core.h"

namespace board::arm {

namespace {

template <bool LINK> void branch(Core& core, std::uint32_t op)
{
    std::uint32_t target = core.regs.r[15] + branch_offset(op);
    if constexpr (LINK)
        core.regs.r[14] = core.pc + 4;
    core.jump(target);
    core.branch_backwards_check(target);
}

// Bit 0 of the target selects the state; an ARM target ignores bits 1-0.
void branch_exchange(Core& core, std::uint32_t op)
{
    std::uint32_t target = core.regs.r[op & 15];
    if (target & 1) {
        core.flags |= Core::CPSR_WRITTEN; // on to Thumb state
        core.regs.cpsr |= FLAG_T;
        core.jump(target & ~1u);
    } else {
        core.regs.cpsr &= ~FLAG_T;
        core.jump(target & ~3u);
    }
}

void status_read(Core& core, std::uint32_t op)
{
    std::uint32_t value = (op & (1u << 22)) ? core.regs.spsr() : core.regs.cpsr;
    core.write_reg((op >> 12) & 15, value);
}

std::uint32_t field_mask(std::uint32_t op)
{
    std::uint32_t mask = 0;
    for (unsigned field = 0; field < 4; ++field) {
        if (op & (1u << (16 + field)))
            mask |= 0xffu << (8 * field);
    }
    return mask;
}

// User mode writes only the flags of CPSR; MSR never changes the T bit (BX does).
template <bool IMMEDIATE> void status_write(Core& core, std::uint32_t op)
{
    std::uint32_t value = IMMEDIATE ? rotate_right(op & 0xff, (op >> 7) & 30) : core.regs.r[op & 15];
    std::uint32_t mask = field_mask(op);
    Registers& regs = core.regs;
    if (op & (1u << 22)) {
        if (regs.has_spsr())
            regs.set_spsr((regs.spsr() & ~mask) | (value & mask));
        return;
    }
    if (regs.mode() == MODE_USR)
        mask &= 0xff000000u;
    mask &= ~FLAG_T;
    core.set_cpsr((regs.cpsr & ~mask) | (value & mask));
}

void software_interrupt(Core& core, std::uint32_t)
{
    core.software_interrupt();
}

void undefined(Core& core, std::uint32_t)
{
    core.undefined();
}

} // namespace

Handler arm_branch(std::uint32_t word)
{
    return (word & (1u << 24)) ? conditional<branch<true>>(word) : conditional<branch<false>>(word);
}
Handler arm_branch_exchange(std::uint32_t word)
{
    return conditional<branch_exchange>(word);
}
Handler arm_status_read(std::uint32_t word)
{
    return conditional<status_read>(word);
}
Handler arm_status_write(std::uint32_t word)
{
    return (word & (1u << 25)) ? conditional<status_write<true>>(word)
                               : conditional<status_write<false>>(word);
}
Handler arm_software_interrupt(std::uint32_t word)
{
    return conditional<software_interrupt>(word);
}
Handler arm_undefined(std::uint32_t word)
{
    return conditional<undefined>(word);
}

} // namespace board::arm
