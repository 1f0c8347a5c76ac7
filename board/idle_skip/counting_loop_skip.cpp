// The delay's counting loop recognised from its six words and skipped in closed form.
#include "counting_loop_skip.h"

#include <algorithm>

namespace board {

namespace {

using arm::FLAG_C;
using arm::FLAG_N;
using arm::FLAG_V;
using arm::FLAG_Z;

constexpr std::uint64_t PASS_INSTRUCTIONS = 6;

struct Counter {
    unsigned rt, rn;
    std::uint32_t offset;
};

// ldr rt, [rn, #imm]; sub rt, rt, #1; str rt, [rn, #imm]; ldr rt, [rn, #imm];
// cmp rt, #0; bne head
bool matches(const Cpu& memory, std::uint32_t head, std::uint32_t from, Counter& counter)
{
    if (from - head != 4 * (PASS_INSTRUCTIONS - 1))
        return false;
    std::uint32_t w[PASS_INSTRUCTIONS];
    if (!memory.read_memory(head, w, sizeof w))
        return false;
    if ((w[0] & 0xfff00000) != 0xe5900000)
        return false;
    counter = { (w[0] >> 12) & 15, (w[0] >> 16) & 15, w[0] & 0xfff };
    const std::uint32_t rt = counter.rt;
    return counter.rn != rt && counter.rn != 15 && rt != 15 && w[1] == (0xe2400001 | (rt << 16) | (rt << 12))
        && w[2] == (w[0] & ~(1u << 20)) && w[3] == w[0] && w[4] == (0xe3500000 | (rt << 16))
        && (w[5] & 0xff000000) == 0x1a000000;
}

} // namespace

SkipTry CountingLoopSkip::try_skip(
    std::uint32_t head, std::uint32_t from, const Cpu& memory, SkippedCore& core, Cycles now, Cycles deadline)
{
    arm::Registers& regs = core.registers();
    Counter counter;
    if (regs.thumb() || !matches(memory, head, from, counter))
        return {};
    SkipTry tried;
    tried.found = true;
    if (!core.timing().times_passes_of(PASS_INSTRUCTIONS))
        return tried;
    const std::uint32_t address = regs.r[counter.rn] + counter.offset;
    std::uint32_t value = 0;
    if ((address & 3) || !memory.is_ram(address, 4) || !memory.read_memory(address, &value, 4))
        return tried;
    // The pass that brings the counter to zero is the last; it runs.
    const std::uint64_t remaining = value == 0 ? (1ull << 32) : value;
    tried.passes = remaining - 1;
    if (deadline != NEVER) {
        const Cycles room = deadline > now ? deadline - now : 0;
        tried.passes = std::min(tried.passes, core.timing().instructions_within(room) / PASS_INSTRUCTIONS);
    }
    if (tried.passes == 0)
        return tried;
    const std::uint32_t left = value - static_cast<std::uint32_t>(tried.passes);
    core.store_word(address, left);
    regs.r[counter.rt] = left;
    // cmp left, #0 with left not zero: C set (no borrow), V and Z clear.
    regs.cpsr = (regs.cpsr & ~(FLAG_N | FLAG_Z | FLAG_C | FLAG_V)) | (left & FLAG_N) | FLAG_C;
    tried.instructions = tried.passes * PASS_INSTRUCTIONS;
    return tried;
}

} // namespace board
