// ARM loads and stores: words and bytes (immediate or shifted-register offset), halfwords
// and signed bytes and halfwords, SWP, and LDM/STM with the user-bank (^) forms.
//
// An access that aborts writes no loaded register but still writes the base back, as the
// ARM7TDMI does (its base updated abort model): a handler that retries the instruction
// must undo the write-back first.
#include "arm_handlers.h"
#include "board/core/alu.h"
#include "core.h"
#include "instruction_forms.h"

namespace board::arm {

namespace {

constexpr std::uint32_t BIT_P = 1u << 24, BIT_U = 1u << 23, BIT_W = 1u << 21;

void write_back(Core& core, unsigned n, std::uint32_t value)
{
    if (n != 15)
        core.regs.r[n] = value;
}

// Two forms of each: the fast one tries memory's fast path and, when the access needs
// more (a device, a watch, code on the page, an abort), hands the whole instruction to the
// full one, which has everything; the fast one then makes no call and saves no register.
template <bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT, unsigned MODE, bool FULL = false>
void single_transfer(Core& core, std::uint32_t op);

template <bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT, unsigned MODE>
__attribute__((noinline)) void single_transfer_full(Core& core, std::uint32_t op)
{
    single_transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, MODE, true>(core, op);
}

template <bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT, unsigned MODE, bool FULL>
void single_transfer(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    const unsigned n = (op >> 16) & 15, d = (op >> 12) & 15;
    const std::uint32_t base = r[n];
    std::uint32_t offset;
    if constexpr (REGISTER_OFFSET) {
        std::uint32_t shifter_carry = core.regs.cpsr & FLAG_C;
        offset = shift_by_immediate(SHIFT, r[op & 15], (op >> 7) & 31, shifter_carry);
    } else {
        offset = op & 0xfff;
    }
    const std::uint32_t indexed = (MODE & UP) ? base + offset : base - offset;
    const std::uint32_t address = (MODE & PRE) ? indexed : base;
    bool done;
    std::uint32_t value;
    if constexpr (LOAD) {
        if constexpr (FULL)
            done = BYTE ? core.load_byte(address, value) : core.load_word(address, value);
        else
            done = BYTE ? core.load_byte_fast(address, value) : core.load_word_fast(address, value);
    } else {
        // A stored PC is the instruction's address plus 12 on the ARM7TDMI.
        value = d == 15 ? core.pc + 12 : r[d];
        if constexpr (FULL)
            done = BYTE ? core.store_byte(address, value) : core.store_word(address, value);
        else
            done = BYTE ? core.store_byte_fast(address, value) : core.store_word_fast(address, value);
    }
    if (!done) {
        if constexpr (!FULL)
            return single_transfer_full<LOAD, BYTE, REGISTER_OFFSET, SHIFT, MODE>(core, op);
    }
    if constexpr ((MODE & WRITE_BACK))
        write_back(core, n, indexed);
    if (!done)
        return; // aborted
    if constexpr (LOAD)
        core.write_reg(d, value);
}

enum HalfKind { STORE_HALF, LOAD_HALF, LOAD_SIGNED_BYTE, LOAD_SIGNED_HALF };

template <HalfKind KIND, bool IMMEDIATE_OFFSET> void halfword_transfer(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    const unsigned n = (op >> 16) & 15, d = (op >> 12) & 15;
    const std::uint32_t base = r[n];
    const std::uint32_t offset = IMMEDIATE_OFFSET ? ((op >> 4) & 0xf0) | (op & 15) : r[op & 15];
    const std::uint32_t indexed = (op & BIT_U) ? base + offset : base - offset;
    const std::uint32_t address = (op & BIT_P) ? indexed : base;
    const bool writes_back = !(op & BIT_P) || (op & BIT_W);
    if constexpr (KIND == STORE_HALF) {
        core.store_half(address, d == 15 ? core.pc + 12 : r[d]);
        if (writes_back)
            write_back(core, n, indexed);
    } else {
        std::uint32_t value = 0;
        bool done;
        if constexpr (KIND == LOAD_SIGNED_BYTE) {
            done = core.load_byte(address, value);
            value = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
        } else if constexpr (KIND == LOAD_SIGNED_HALF) {
            done = core.load_signed_half(address, value);
        } else {
            done = core.load_half(address, value);
        }
        if (writes_back)
            write_back(core, n, indexed);
        if (done)
            core.write_reg(d, value);
    }
}

template <bool BYTE> void swap(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    const std::uint32_t address = r[(op >> 16) & 15];
    const std::uint32_t source = r[op & 15];
    std::uint32_t value;
    if constexpr (BYTE) {
        if (!core.load_byte(address, value) || !core.store_byte(address, source))
            return;
    } else {
        if (!core.load_word(address, value) || !core.store_word(address, source))
            return;
    }
    core.write_reg((op >> 12) & 15, value);
}

struct BlockRange {
    std::uint32_t start, written_back;
};

// The lowest address transferred and the base after write-back. An empty list transfers
// PC alone and moves the base by 64, as the ARM7TDMI does.
BlockRange block_range(std::uint32_t op, std::uint32_t base, unsigned count)
{
    const std::uint32_t bytes = count ? 4 * count : 0x40;
    const bool up = op & BIT_U, pre = op & BIT_P;
    if (up)
        return { pre ? base + 4 : base, base + bytes };
    return { pre ? base - bytes : base - bytes + 4, base - bytes };
}

template <bool LOAD> void block_transfer(Core& core, std::uint32_t op)
{
    Registers& regs = core.regs;
    const unsigned n = (op >> 16) & 15;
    std::uint32_t list = op & 0xffff;
    const unsigned count = static_cast<unsigned>(__builtin_popcount(list));
    const BlockRange range = block_range(op, regs.r[n], count);
    if (list == 0)
        list = 1u << 15;
    const bool writes_back = op & BIT_W;
    const bool s_bit = op & (1u << 22);
    const bool user_bank = s_bit && !(LOAD && (list & (1u << 15)));
    std::uint32_t address = range.start;
    if constexpr (LOAD) {
        std::uint32_t values[16];
        for (unsigned i = 0; i < 16; ++i) {
            if (!(list & (1u << i)))
                continue;
            if (!core.load_aligned_word(address, values[i])) {
                if (writes_back)
                    write_back(core, n, range.written_back);
                return;
            }
            address += 4;
        }
        if (writes_back)
            write_back(core, n, range.written_back);
        for (unsigned i = 0; i < 15; ++i) {
            if (!(list & (1u << i)))
                continue;
            if (user_bank)
                regs.set_user_reg(static_cast<int>(i), values[i]);
            else
                regs.r[i] = values[i];
        }
        if (list & (1u << 15)) {
            if (s_bit)
                core.return_from_exception(values[15]);
            else
                core.set_pc(values[15]);
        }
    } else {
        // The base, stored after the first register, is the written-back one.
        const bool base_first = (list & ((1u << n) - 1)) == 0;
        for (unsigned i = 0; i < 16; ++i) {
            if (!(list & (1u << i)))
                continue;
            std::uint32_t value;
            if (i == 15)
                value = core.pc + 12;
            else if (i == n && writes_back && !base_first)
                value = range.written_back;
            else
                value = user_bank ? regs.user_reg(static_cast<int>(i)) : regs.r[i];
            if (!core.store_word(address, value))
                break;
            address += 4;
        }
        if (writes_back)
            write_back(core, n, range.written_back);
    }
}

// The addressing is a template argument too, so that each handler computes only its own.
struct Handlers {
    template <bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT, unsigned MODE>
    static Handler transfer(std::uint32_t word)
    {
        return conditional<single_transfer<LOAD, BYTE, REGISTER_OFFSET, SHIFT, MODE>>(word);
    }
};

// The offset's form (an immediate or a register) is a template argument too.
template <HalfKind KIND> Handler halfword_handler(std::uint32_t word)
{
    return (word & (1u << 22)) ? conditional<halfword_transfer<KIND, true>>(word)
                               : conditional<halfword_transfer<KIND, false>>(word);
}

} // namespace

Handler arm_single_transfer(std::uint32_t word)
{
    return pick_transfer_form<Handlers>(word);
}

Handler arm_halfword_transfer(std::uint32_t word)
{
    const unsigned kind = ((word >> 5) & 3) | ((word >> 20) & 1) << 2;
    switch (kind) {
    case 1: return halfword_handler<STORE_HALF>(word);
    case 5: return halfword_handler<LOAD_HALF>(word);
    case 6: return halfword_handler<LOAD_SIGNED_BYTE>(word);
    case 7: return halfword_handler<LOAD_SIGNED_HALF>(word);
    default: return nullptr; // signed stores: none on ARMv4
    }
}

Handler arm_swap(std::uint32_t word)
{
    return (word & (1u << 22)) ? conditional<swap<true>>(word) : conditional<swap<false>>(word);
}

Handler arm_block_transfer(std::uint32_t word)
{
    return (word & (1u << 20)) ? conditional<block_transfer<true>>(word)
                               : conditional<block_transfer<false>>(word);
}

} // namespace board::arm
