/*
 * Keeps the running mode's registers in r and parks the other modes' values in per-bank arrays. A
 * mode change goes through set_cpsr, which has switch_bank swap the banked registers; assigning
 * cpsr directly would leave bank_ behind. The current bank's own slots for R13 and R14 are stale
 * until the next switch, so the user-register accessors consult bank_ before choosing between r
 * and the arrays.
 */
#include "registers.h"

#include <cstring>

namespace board::arm {

int bank_of(std::uint32_t mode)
{
    switch (mode) {
    case MODE_USR:
    case MODE_SYS: return BANK_USR;
    case MODE_FIQ: return BANK_FIQ;
    case MODE_IRQ: return BANK_IRQ;
    case MODE_SVC: return BANK_SVC;
    case MODE_ABT: return BANK_ABT;
    case MODE_UND: return BANK_UND;
    default: return -1;
    }
}

void Registers::set_cpsr(std::uint32_t value)
{
    value &= CPSR_IMPLEMENTED;
    int to = bank_of(value & MODE_MASK);
    // The other bits still take effect: 0x60000000 written in SVC mode gives 0x60000013.
    if (to < 0) {
        value = (value & ~MODE_MASK) | (cpsr & MODE_MASK);
        to = bank_;
    }
    if (to != bank_)
        switch_bank(to);
    cpsr = value;
}

void Registers::save_state(StateWriter& out) const
{
    out.bytes(r, sizeof r);
    out.u32(cpsr);
    out.u32(static_cast<std::uint32_t>(bank_));
    out.bytes(r13_, sizeof r13_);
    out.bytes(r14_, sizeof r14_);
    out.bytes(spsr_, sizeof spsr_);
    out.bytes(usr_r8_, sizeof usr_r8_);
    out.bytes(fiq_r8_, sizeof fiq_r8_);
}

void Registers::load_state(StateReader& in)
{
    // Filling a separate object leaves this one untouched if the check below throws.
    Registers loaded;
    in.bytes_into(loaded.r, sizeof loaded.r);
    loaded.cpsr = in.u32();
    loaded.bank_ = static_cast<int>(in.u32());
    if (bank_of(loaded.cpsr & MODE_MASK) != loaded.bank_ || (loaded.cpsr & ~CPSR_IMPLEMENTED))
        throw StateError("corrupt state: CPSR " + std::to_string(loaded.cpsr) + " with register bank "
            + std::to_string(loaded.bank_));
    in.bytes_into(loaded.r13_, sizeof loaded.r13_);
    in.bytes_into(loaded.r14_, sizeof loaded.r14_);
    in.bytes_into(loaded.spsr_, sizeof loaded.spsr_);
    in.bytes_into(loaded.usr_r8_, sizeof loaded.usr_r8_);
    in.bytes_into(loaded.fiq_r8_, sizeof loaded.fiq_r8_);
    *this = loaded;
}

void Registers::switch_bank(int to)
{
    r13_[bank_] = r[13];
    r14_[bank_] = r[14];
    // R8-R12 have just two copies, FIQ's and the one the other modes share, so IRQ to SVC leaves
    // them in r, while SVC to FIQ parks them in usr_r8_.
    if ((bank_ == BANK_FIQ) != (to == BANK_FIQ)) {
        std::uint32_t* save = bank_ == BANK_FIQ ? fiq_r8_ : usr_r8_;
        const std::uint32_t* load = to == BANK_FIQ ? fiq_r8_ : usr_r8_;
        for (int i = 0; i < 5; ++i) {
            save[i] = r[8 + i];
            r[8 + i] = load[i];
        }
    }
    r[13] = r13_[to];
    r[14] = r14_[to];
    bank_ = to;
}

bool Registers::operator==(const Registers& other) const
{
    // Every member is a 32-bit word (bank_ an int): there is no padding to compare.
    return std::memcmp(this, &other, sizeof *this) == 0; // NOLINT(bugprone-suspicious-memory-comparison)
}

std::uint32_t Registers::user_reg(int n) const
{
    if (n >= 8 && n <= 12 && bank_ == BANK_FIQ)
        return usr_r8_[n - 8];
    // System mode shares the user bank, so there the live values in r are the right ones.
    if ((n == 13 || n == 14) && bank_ != BANK_USR)
        return n == 13 ? r13_[BANK_USR] : r14_[BANK_USR];
    return r[n];
}

void Registers::set_user_reg(int n, std::uint32_t value)
{
    if (n >= 8 && n <= 12 && bank_ == BANK_FIQ)
        usr_r8_[n - 8] = value;
    else if ((n == 13 || n == 14) && bank_ != BANK_USR)
        (n == 13 ? r13_[BANK_USR] : r14_[BANK_USR]) = value;
    else
        r[n] = value;
}

} // namespace board::arm
