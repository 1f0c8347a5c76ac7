// Arithmetic with flags and the barrel shifter, shared by the ARM and Thumb handlers.
// Flags are returned as CPSR bits (FLAG_C for a carry).
#pragma once

#include <cstdint>

#include "registers.h"

namespace board::arm {

inline std::uint32_t nz_of(std::uint32_t result)
{
    return (result & FLAG_N) | (result == 0 ? FLAG_Z : 0);
}

// a + b + carry_in with N, Z, C and V. Subtraction a - b is a + ~b + 1.
inline std::uint32_t add_with_flags(
    std::uint32_t a, std::uint32_t b, std::uint32_t carry_in, std::uint32_t& flags)
{
    std::uint64_t wide = static_cast<std::uint64_t>(a) + b + carry_in;
    std::uint32_t result = static_cast<std::uint32_t>(wide);
    flags = nz_of(result) | ((wide >> 32) ? FLAG_C : 0) | ((~(a ^ b) & (a ^ result)) >> 31 ? FLAG_V : 0);
    return result;
}

inline void set_nzcv(std::uint32_t& cpsr, std::uint32_t flags)
{
    cpsr = (cpsr & ~(FLAG_N | FLAG_Z | FLAG_C | FLAG_V)) | flags;
}
inline void set_nzc(std::uint32_t& cpsr, std::uint32_t result, std::uint32_t carry)
{
    cpsr = (cpsr & ~(FLAG_N | FLAG_Z | FLAG_C)) | nz_of(result) | carry;
}
inline void set_nz(std::uint32_t& cpsr, std::uint32_t result)
{
    cpsr = (cpsr & ~(FLAG_N | FLAG_Z)) | nz_of(result);
}

inline std::uint32_t rotate_right(std::uint32_t v, unsigned n)
{
    n &= 31;
    return n ? (v >> n) | (v << (32 - n)) : v;
}

// A B or BL word's offset in bytes from its PC (its own address + 8): the signed 24-bit
// field, in words.
inline std::uint32_t branch_offset(std::uint32_t word)
{
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(word << 8) >> 6);
}

enum Shift : std::uint32_t { LSL, LSR, ASR, ROR };

inline std::uint32_t bit_as_carry(std::uint32_t v, unsigned bit)
{
    return ((v >> bit) & 1) ? FLAG_C : 0;
}

// A shift by an immediate amount (0-31) as an instruction encodes it: LSR and ASR #0 mean
// #32, ROR #0 means RRX. `carry` comes in as the C flag and leaves as the shifter's.
inline std::uint32_t shift_by_immediate(
    std::uint32_t type, std::uint32_t v, unsigned amount, std::uint32_t& carry)
{
    switch (type) {
    case LSL:
        if (amount == 0)
            return v;
        carry = bit_as_carry(v, 32 - amount);
        return v << amount;
    case LSR:
        if (amount == 0) {
            carry = bit_as_carry(v, 31);
            return 0;
        }
        carry = bit_as_carry(v, amount - 1);
        return v >> amount;
    case ASR:
        if (amount == 0) {
            carry = bit_as_carry(v, 31);
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> 31);
        }
        carry = bit_as_carry(v, amount - 1);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> amount);
    default:
        if (amount == 0) { // RRX
            std::uint32_t result = (carry ? 0x80000000u : 0) | (v >> 1);
            carry = bit_as_carry(v, 0);
            return result;
        }
        carry = bit_as_carry(v, amount - 1);
        return rotate_right(v, amount);
    }
}

// A shift by a register's bottom byte (0-255).
inline std::uint32_t shift_by_register(
    std::uint32_t type, std::uint32_t v, unsigned amount, std::uint32_t& carry)
{
    if (amount == 0)
        return v;
    switch (type) {
    case LSL:
        if (amount < 32) {
            carry = bit_as_carry(v, 32 - amount);
            return v << amount;
        }
        carry = amount == 32 ? bit_as_carry(v, 0) : 0;
        return 0;
    case LSR:
        if (amount < 32) {
            carry = bit_as_carry(v, amount - 1);
            return v >> amount;
        }
        carry = amount == 32 ? bit_as_carry(v, 31) : 0;
        return 0;
    case ASR:
        if (amount < 32) {
            carry = bit_as_carry(v, amount - 1);
            return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> amount);
        }
        carry = bit_as_carry(v, 31);
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v) >> 31);
    default:
        if ((amount & 31) == 0) {
            carry = bit_as_carry(v, 31);
            return v;
        }
        carry = bit_as_carry(v, (amount & 31) - 1);
        return rotate_right(v, amount);
    }
}

} // namespace board::arm
