// The state an instruction handler works on, and the helpers handlers share: operand
// reads with the pipeline's PC, PC writes, memory accesses that abort, and exceptions
// raised for the board to enter.
//
// While an instruction runs, r[15] holds its address plus 8 (ARM) or 4 (Thumb), as an
// operand read sees it; a handler that writes PC puts where execution goes on in
// `next_pc` and raises JUMPED (jump()).
#pragma once

#include <cstdint>
#include <optional>

#include "board/bus/debug_points.h"
#include "board/core/cpu.h"
#include "board/core/exceptions.h"
#include "board/core/registers.h"
#include "decoded.h"
#include "memory.h"

namespace board::arm {

class Core {
public:
    // Flags that end the run loop's fast path (Memory's flags share this word).
    static constexpr std::uint32_t EXCEPTION = 1u << 8; // pending holds it
    static constexpr std::uint32_t CPSR_WRITTEN = 1u << 9; // the T bit changed or an interrupt may be taken
    static constexpr std::uint32_t LOOP_BRANCH = 1u << 10; // a taken branch backwards
    static constexpr std::uint32_t STOP = 1u << 11; // a stop was requested
    static constexpr std::uint32_t JUMPED = 1u << 12; // next_pc was written

    Core(Bus& bus)
        : memory(bus, flags)
    {
    }

    std::uint32_t flags = 0;
    Registers regs;
    Memory memory;
    std::uint32_t pc = 0; // the executing instruction's address
    std::uint32_t next_pc = 0;
    std::optional<PendingException> pending;
    bool irq_line = false, fiq_line = false; // the interrupt controller's requests
    bool loop_branches = false; // whether to flag backward branches (idle skipping)
    std::uint32_t loop_branch_from = 0;

    // Execution goes on at `target` instead of the next instruction.
    void jump(std::uint32_t target)
    {
        next_pc = target;
        flags |= JUMPED;
    }
    // PC writes: ARM state ignores bits 1-0 of the address, Thumb state bit 0.
    void set_pc(std::uint32_t value) { jump(value & (regs.thumb() ? ~1u : ~3u)); }
    void write_reg(int n, std::uint32_t value)
    {
        if (n == 15)
            set_pc(value);
        else
            regs.r[n] = value;
    }
    // The run loop needs to look again only when the state (ARM or Thumb) changed or an
    // interrupt may now be taken; a mode change alone is the banks, already switched.
    void set_cpsr(std::uint32_t value)
    {
        const std::uint32_t old = regs.cpsr;
        regs.set_cpsr(value);
        if (((old ^ value) & FLAG_T) || interrupt_deliverable())
            flags |= CPSR_WRITTEN;
    }
    bool interrupt_deliverable() const { return interrupt_unmasked(irq_line, fiq_line, regs.cpsr); }
    // A data-processing instruction with S writing PC, or LDM with ^ loading it: CPSR
    // comes back from SPSR (in a mode that has one) and execution goes on in its state.
    void return_from_exception(std::uint32_t target)
    {
        if (regs.has_spsr())
            set_cpsr(regs.spsr());
        set_pc(target);
    }
    void branch_backwards_check(std::uint32_t target)
    {
        if (loop_branches && target <= pc) {
            flags |= LOOP_BRANCH;
            loop_branch_from = pc;
        }
    }

    // The executing instruction raises the exception, for the board to enter.
    void raise(ExceptionKind kind, std::optional<FaultAccess> access = std::nullopt)
    {
        pending = PendingException { kind, exception_link(kind, pc, regs.thumb()), access };
        flags |= EXCEPTION;
    }
    void undefined() { raise(ExceptionKind::UNDEFINED); }
    void software_interrupt() { raise(ExceptionKind::SOFTWARE_INTERRUPT); }
    void prefetch_abort()
    {
        raise(ExceptionKind::PREFETCH_ABORT, FaultAccess { pc, regs.thumb() ? 2u : 4u, false, true });
    }

    // Loads and stores: false after a data abort (the handler then writes no loaded
    // register). Unaligned loads read the aligned word or halfword and rotate it, as the
    // ARM7TDMI does: LDRH at an odd address gives the halfword below rotated right by 8
    // bits, LDRSH there the byte at the address sign-extended. Stores ignore the low
    // address bits.
    bool load_word(std::uint32_t address, std::uint32_t& value)
    {
        if (!load<4>(address & ~3u, value))
            return false;
        value = rotated_for(address, value);
        return true;
    }
    bool load_aligned_word(std::uint32_t address, std::uint32_t& value)
    {
        return load<4>(address & ~3u, value);
    }
    bool load_half(std::uint32_t address, std::uint32_t& value)
    {
        if (!load<2>(address & ~1u, value))
            return false;
        if (address & 1)
            value = (value >> 8) | (value << 24);
        return true;
    }
    bool load_signed_half(std::uint32_t address, std::uint32_t& value)
    {
        if (!load<2>(address & ~1u, value))
            return false;
        const std::int32_t extended
            = (address & 1) ? static_cast<std::int8_t>(value >> 8) : static_cast<std::int16_t>(value);
        value = static_cast<std::uint32_t>(extended);
        return true;
    }
    bool load_byte(std::uint32_t address, std::uint32_t& value) { return load<1>(address, value); }
    bool store_word(std::uint32_t address, std::uint32_t value) { return store<4>(address & ~3u, value); }
    bool store_half(std::uint32_t address, std::uint32_t value) { return store<2>(address & ~1u, value); }
    bool store_byte(std::uint32_t address, std::uint32_t value) { return store<1>(address, value); }

    // The same accesses on their fast paths alone (see Memory::read_fast): false, having
    // done nothing, when the access needs the full path above.
    bool load_word_fast(std::uint32_t address, std::uint32_t& value)
    {
        if (watches || !memory.read_fast<4>(address & ~3u, value))
            return false;
        value = rotated_for(address, value);
        return true;
    }
    bool load_byte_fast(std::uint32_t address, std::uint32_t& value)
    {
        return !watches && memory.read_fast<1>(address, value);
    }
    bool store_word_fast(std::uint32_t address, std::uint32_t value)
    {
        return !watches && memory.write_fast<4>(address & ~3u, value);
    }
    bool store_byte_fast(std::uint32_t address, std::uint32_t value)
    {
        return !watches && memory.write_fast<1>(address, value);
    }

    // Debugging: the RAM watches in force during a run (nullptr for none) and the first
    // watched access of the run.
    const DebugPoints* watches = nullptr;
    std::optional<WatchHit> watch_hit;

private:
    // The aligned word as a load from `address` returns it: rotated by its low bits.
    static std::uint32_t rotated_for(std::uint32_t address, std::uint32_t word)
    {
        const unsigned rotate = (address & 3) * 8;
        return rotate ? (word >> rotate) | (word << (32 - rotate)) : word;
    }
    // Inlined into the handlers; the rare paths (watches, aborts) are kept out of line.
    template <unsigned WIDTH>
    __attribute__((always_inline)) bool load(std::uint32_t address, std::uint32_t& value)
    {
        if (!memory.read<WIDTH>(address, value))
            return abort_access(address, WIDTH, false);
        if (watches)
            watched(address, WIDTH, value, false);
        return true;
    }
    template <unsigned WIDTH>
    __attribute__((always_inline)) bool store(std::uint32_t address, std::uint32_t value)
    {
        if (watches)
            watched(address, WIDTH, value, true);
        return memory.write<WIDTH>(address, value) || abort_access(address, WIDTH, true);
    }
    __attribute__((noinline, cold)) void watched(
        std::uint32_t address, unsigned width, std::uint32_t value, bool write)
    {
        if (!watch_hit && memory.is_ram(address, width))
            watch_hit = watches->match(
                address, width, width < 4 ? value & ((1u << (8 * width)) - 1) : value, write);
    }
    __attribute__((noinline, cold)) bool abort_access(std::uint32_t address, unsigned width, bool write)
    {
        raise(ExceptionKind::DATA_ABORT, FaultAccess { address, width, write, false });
        return false;
    }
};

// For each condition, the NZCV values (CPSR bits 31-28 as an index) for which it passes.
struct ConditionTable {
    std::uint16_t passes[16];
    constexpr ConditionTable()
        : passes {}
    {
        for (unsigned cond = 0; cond < 16; ++cond) {
            for (unsigned flags = 0; flags < 16; ++flags) {
                if (condition_passes(cond, flags << 28))
                    passes[cond] = static_cast<std::uint16_t>(passes[cond] | (1u << flags));
            }
        }
    }
};
inline constexpr ConditionTable CONDITIONS {};

inline bool condition_passes_fast(std::uint32_t cond, std::uint32_t cpsr)
{
    return (CONDITIONS.passes[cond] >> (cpsr >> 28)) & 1;
}

// Decoders: the handler and fields for an instruction.
Decoded decode_arm(std::uint32_t word);
Decoded decode_thumb(std::uint32_t halfword);

} // namespace board::arm
