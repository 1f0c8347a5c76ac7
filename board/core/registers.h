// The ARM7TDMI register file: the sixteen registers of the current mode, CPSR, and the
// banked copies (R8-R12 for FIQ, R13 and R14 and SPSR for each exception mode).
#pragma once

#include <cstdint>

#include "board/bus/state.h"

namespace board::arm {

constexpr std::uint32_t FLAG_N = 1u << 31, FLAG_Z = 1u << 30, FLAG_C = 1u << 29, FLAG_V = 1u << 28;
constexpr std::uint32_t FLAG_I = 1u << 7, FLAG_F = 1u << 6, FLAG_T = 1u << 5;
constexpr std::uint32_t MODE_MASK = 0x1f;
// The CPSR bits an ARMv4T core has; the others read as zero.
constexpr std::uint32_t CPSR_IMPLEMENTED = 0xf00000ff;

constexpr std::uint32_t MODE_USR = 0x10, MODE_FIQ = 0x11, MODE_IRQ = 0x12, MODE_SVC = 0x13, MODE_ABT = 0x17,
                        MODE_UND = 0x1b, MODE_SYS = 0x1f;

// Whether a condition field passes with these flags.
constexpr bool condition_passes(std::uint32_t cond, std::uint32_t cpsr)
{
    const bool n = cpsr & FLAG_N, z = cpsr & FLAG_Z, c = cpsr & FLAG_C, v = cpsr & FLAG_V;
    switch (cond) {
    case 0x0: return z;
    case 0x1: return !z;
    case 0x2: return c;
    case 0x3: return !c;
    case 0x4: return n;
    case 0x5: return !n;
    case 0x6: return v;
    case 0x7: return !v;
    case 0x8: return c && !z;
    case 0x9: return !c || z;
    case 0xa: return n == v;
    case 0xb: return n != v;
    case 0xc: return !z && n == v;
    case 0xd: return z || n != v;
    case 0xe: return true;
    default: return false; // NV: never, on ARMv4
    }
}

// Whether CPSR lets an asserted IRQ or FIQ line through.
constexpr bool interrupt_unmasked(bool irq_line, bool fiq_line, std::uint32_t cpsr)
{
    return (irq_line && !(cpsr & FLAG_I)) || (fiq_line && !(cpsr & FLAG_F));
}

enum Bank { BANK_USR, BANK_FIQ, BANK_IRQ, BANK_SVC, BANK_ABT, BANK_UND, BANK_COUNT };

// The bank of a mode, or -1 for a value that is no mode.
int bank_of(std::uint32_t mode);

class Registers {
public:
    std::uint32_t r[16] {};
    std::uint32_t cpsr = MODE_SVC | FLAG_I | FLAG_F;

    std::uint32_t mode() const { return cpsr & MODE_MASK; }
    bool thumb() const { return cpsr & FLAG_T; }
    bool has_spsr() const { return bank_ != BANK_USR; }
    // User and system modes have no SPSR: reads give CPSR, writes are ignored.
    std::uint32_t spsr() const { return has_spsr() ? spsr_[bank_] : cpsr; }
    void set_spsr(std::uint32_t value)
    {
        if (has_spsr())
            spsr_[bank_] = value & CPSR_IMPLEMENTED;
    }
    // Writes CPSR and switches to the new mode's banked registers. A mode field that names
    // no mode leaves the mode as it was.
    void set_cpsr(std::uint32_t value);

    // Every register of every mode, and CPSR and the SPSRs, equal.
    bool operator==(const Registers& other) const;

    // The user-mode registers, for LDM and STM with the S bit.
    std::uint32_t user_reg(int n) const;
    void set_user_reg(int n, std::uint32_t value);

    // Every register of every mode, for a snapshot; load_state refuses a CPSR whose mode
    // is no mode or whose banks are not its own (StateError).
    void save_state(StateWriter& out) const;
    void load_state(StateReader& in);

private:
    void switch_bank(int to);

    int bank_ = BANK_SVC;
    std::uint32_t r13_[BANK_COUNT] {}, r14_[BANK_COUNT] {}, spsr_[BANK_COUNT] {};
    std::uint32_t usr_r8_[5] {}, fiq_r8_[5] {};
};

} // namespace board::arm
