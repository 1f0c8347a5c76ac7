/*
 * Turns a short backward loop of guest ARM code into an array of steps, each a function
 * specialised for its instruction with the operands already decoded, and runs passes over that
 * array. CompiledLoops::find looks a loop up by its two ends and compiles it on first use.
 * CompiledLoop::run then goes round until the instruction budget, a memory access off the fast
 * path or the closing branch ends it. Steps work directly on the Core's registers and flags, so
 * the caller can go on from the address left in next. One instruction that cannot be a step makes
 * compile refuse the whole loop.
 */
#include "compiled_loop.h"

#include "data_operation.h"

namespace board::arm {

namespace {

using Step = CompiledLoop::Step;
using StepFunction = CompiledLoop::StepFunction;

// The longest block compiled.
constexpr std::uint32_t MAX_LOOP_WORDS = 64;

enum Operand { IMMEDIATE, IMMEDIATE_SHIFT, REGISTER_SHIFT };

// Always returns true, as nothing here can fail: data_processing has refused PC in any register
// that is used, so there is no jump and no read-ahead to allow for.
template <unsigned OPCODE, bool S, Operand KIND, std::uint32_t SHIFT>
bool data_step(Core& core, const Step& step)
{
    Registers& regs = core.regs;
    std::uint32_t carry = regs.cpsr & FLAG_C;
    std::uint32_t b;
    if constexpr (KIND == IMMEDIATE) {
        b = step.value;
        // The value alone cannot tell whether C changes: an immediate 0 with no rotate keeps C,
        // while 0 with a rotate of 4 clears it.
        if (step.rotated)
            carry = b & 0x80000000u ? FLAG_C : 0;
    } else if constexpr (KIND == IMMEDIATE_SHIFT) {
        b = shift_by_immediate(SHIFT, regs.r[step.m], step.amount, carry);
    } else {
        b = shift_by_register(SHIFT, regs.r[step.m], regs.r[step.s] & 0xff, carry);
    }
    std::uint32_t flags = 0;
    const std::uint32_t result = data_operation<OPCODE>(regs.r[step.n], b, regs.cpsr, flags);
    if constexpr (!is_test(OPCODE))
        regs.r[step.d] = result;
    if constexpr (S)
        set_data_flags<OPCODE>(regs.cpsr, result, carry, flags);
    return true;
}

// Loads and stores on memory's fast path alone, in the interpreter's order: the base is
// written back before a loaded value, which wins when they are the same register.
enum Addressing : unsigned { POST = 0, PRE = 1, DOWN = 0, UP = 2, WRITE_BACK = 4 };

template <bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT, unsigned MODE>
bool transfer_step(Core& core, const Step& step)
{
    std::uint32_t* r = core.regs.r;
    const std::uint32_t base = r[step.n];
    std::uint32_t offset = step.value;
    if constexpr (REGISTER_OFFSET) {
        // Needed as an input, since a rotate through carry brings C into the offset; what the
        // shifter leaves in it is dropped, because loads and stores set no flags.
        std::uint32_t shifter_carry = core.regs.cpsr & FLAG_C;
        offset = shift_by_immediate(SHIFT, r[step.m], step.amount, shifter_carry);
    }
    const std::uint32_t indexed = (MODE & UP) ? base + offset : base - offset;
    const std::uint32_t address = (MODE & PRE) ? indexed : base;
    std::uint32_t value = 0;
    if constexpr (LOAD) {
        // A refused access returns before any register is written, so the instruction can be run
        // again from the start elsewhere.
        if (!(BYTE ? core.load_byte_fast(address, value) : core.load_word_fast(address, value)))
            return false;
    } else if (!(BYTE ? core.store_byte_fast(address, r[step.d])
                      : core.store_word_fast(address, r[step.d]))) {
        return false;
    }
    if constexpr ((MODE & WRITE_BACK) != 0)
        r[step.n] = indexed;
    if constexpr (LOAD)
        r[step.d] = value;
    return true;
}

// A failed condition returns true as well: the instruction counts as done and the pass goes on.
// False comes only from F.
template <StepFunction F> bool if_condition_passes(Core& core, const Step& step)
{
    return !condition_passes_fast(step.cond, core.regs.cpsr) || F(core, step);
}
template <StepFunction F> StepFunction conditional(std::uint32_t word)
{
    // Condition 0xe is "always", so those steps skip the test.
    return (word >> 28) == 0xe ? F : if_condition_passes<F>;
}

template <unsigned OPCODE, bool S, Operand KIND> StepFunction pick_data_shift(std::uint32_t word)
{
    switch ((word >> 5) & 3) {
    case LSL: return conditional<data_step<OPCODE, S, KIND, LSL>>(word);
    case LSR: return conditional<data_step<OPCODE, S, KIND, LSR>>(word);
    case ASR: return conditional<data_step<OPCODE, S, KIND, ASR>>(word);
    default: return conditional<data_step<OPCODE, S, KIND, ROR>>(word);
    }
}

template <unsigned OPCODE, bool S> StepFunction pick_data_operand(std::uint32_t word)
{
    if (word & (1u << 25))
        return conditional<data_step<OPCODE, S, IMMEDIATE, LSL>>(word);
    if (word & (1u << 4))
        return pick_data_shift<OPCODE, S, REGISTER_SHIFT>(word);
    return pick_data_shift<OPCODE, S, IMMEDIATE_SHIFT>(word);
}

template <unsigned OPCODE> StepFunction pick_data_s(std::uint32_t word)
{
    if (is_test(OPCODE) || (word & (1u << 20)))
        return pick_data_operand<OPCODE, true>(word);
    return pick_data_operand<OPCODE, false>(word);
}

using DataPicker = StepFunction (*)(std::uint32_t);
// Indexed by the opcode field, so the order must stay that of AND to MVN in the encoding.
constexpr DataPicker DATA_PICKERS[16] = { pick_data_s<AND>, pick_data_s<EOR>, pick_data_s<SUB>,
    pick_data_s<RSB>, pick_data_s<ADD>, pick_data_s<ADC>, pick_data_s<SBC>, pick_data_s<RSC>,
    pick_data_s<TST>, pick_data_s<TEQ>, pick_data_s<CMP>, pick_data_s<CMN>, pick_data_s<ORR>,
    pick_data_s<MOV>, pick_data_s<BIC>, pick_data_s<MVN> };

// Bit 24 is pre-indexing, bit 23 up, bit 21 write-back; post-indexing writes back whatever bit 21
// says. For example 0xe4801004 (str r1, [r0], #4) is POST | UP | WRITE_BACK: with r0 = 0x1000 it
// stores at 0x1000 and leaves r0 = 0x1004.
template <bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT>
StepFunction pick_transfer_mode(std::uint32_t word)
{
    const bool up = word & (1u << 23);
    if (!(word & (1u << 24)))
        return up
            ? conditional<transfer_step<LOAD, BYTE, REGISTER_OFFSET, SHIFT, POST | UP | WRITE_BACK>>(word)
            : conditional<transfer_step<LOAD, BYTE, REGISTER_OFFSET, SHIFT, POST | DOWN | WRITE_BACK>>(word);
    if (word & (1u << 21))
        return up
            ? conditional<transfer_step<LOAD, BYTE, REGISTER_OFFSET, SHIFT, PRE | UP | WRITE_BACK>>(word)
            : conditional<transfer_step<LOAD, BYTE, REGISTER_OFFSET, SHIFT, PRE | DOWN | WRITE_BACK>>(word);
    return up ? conditional<transfer_step<LOAD, BYTE, REGISTER_OFFSET, SHIFT, PRE | UP>>(word)
              : conditional<transfer_step<LOAD, BYTE, REGISTER_OFFSET, SHIFT, PRE | DOWN>>(word);
}

template <bool LOAD, bool BYTE> StepFunction pick_transfer_offset(std::uint32_t word)
{
    // Bit 25 has the opposite sense to data processing: clear means an immediate offset.
    if (!(word & (1u << 25)))
        return pick_transfer_mode<LOAD, BYTE, false, LSL>(word);
    switch ((word >> 5) & 3) {
    case LSL: return pick_transfer_mode<LOAD, BYTE, true, LSL>(word);
    case LSR: return pick_transfer_mode<LOAD, BYTE, true, LSR>(word);
    case ASR: return pick_transfer_mode<LOAD, BYTE, true, ASR>(word);
    default: return pick_transfer_mode<LOAD, BYTE, true, ROR>(word);
    }
}

std::uint8_t field(std::uint32_t word, unsigned shift)
{
    return static_cast<std::uint8_t>((word >> shift) & 15);
}

// Data processing with no PC operand or result, no multiply, swap or halfword transfer,
// no status register access, and no test without S (those are other instructions).
std::optional<Step> data_processing(std::uint32_t word)
{
    const bool immediate = word & (1u << 25);
    if (!immediate && (word & 0x90) == 0x90)
        return std::nullopt;
    const unsigned opcode = (word >> 21) & 15;
    if (is_test(opcode) && !(word & (1u << 20)))
        return std::nullopt;
    Step step;
    step.d = field(word, 12);
    step.n = field(word, 16);
    step.m = field(word, 0);
    step.s = field(word, 8);
    // MOV and MVN have no first operand, so their n field must not cause a refusal.
    const bool uses_n = opcode != MOV && opcode != MVN;
    if ((!is_test(opcode) && step.d == 15) || (uses_n && step.n == 15))
        return std::nullopt;
    if (immediate) {
        const unsigned rotate = (word >> 7) & 30;
        step.value = rotate_right(word & 0xff, rotate);
        step.rotated = rotate != 0;
    } else {
        if (step.m == 15 || ((word & (1u << 4)) && step.s == 15))
            return std::nullopt;
        step.amount = static_cast<std::uint8_t>((word >> 7) & 31);
    }
    // Neither operand is PC, so the unused register fields read nothing that matters.
    if (!uses_n)
        step.n = 0;
    step.run = DATA_PICKERS[opcode](word);
    return step;
}

// LDR, STR, LDRB and STRB with no PC register and no user-mode (T) form.
std::optional<Step> single_transfer(std::uint32_t word)
{
    const bool register_offset = word & (1u << 25);
    const bool pre = word & (1u << 24), write_back = word & (1u << 21);
    if ((register_offset && (word & 0x10)) || (!pre && write_back))
        return std::nullopt;
    Step step;
    step.d = field(word, 12);
    step.n = field(word, 16);
    step.m = field(word, 0);
    // Without a register offset, m is just the low four bits of the immediate, so 15 there is
    // harmless.
    if (step.d == 15 || step.n == 15 || (register_offset && step.m == 15))
        return std::nullopt;
    if (register_offset)
        step.amount = static_cast<std::uint8_t>((word >> 7) & 31);
    else
        step.value = word & 0xfff;
    const bool load = word & (1u << 20), byte = word & (1u << 22);
    step.run = load
        ? (byte ? pick_transfer_offset<true, true>(word) : pick_transfer_offset<true, false>(word))
        : (byte ? pick_transfer_offset<false, true>(word) : pick_transfer_offset<false, false>(word));
    return step;
}

std::optional<Step> compile_step(std::uint32_t word)
{
    if ((word >> 28) == 0xf)
        return std::nullopt;
    std::optional<Step> step;
    // Bits 27-26 of 2 or 3 (branches, block transfers, coprocessor, SWI) leave step empty, which
    // refuses the loop.
    switch ((word >> 26) & 3) {
    case 0: step = data_processing(word); break;
    case 1: step = single_transfer(word); break;
    default: break;
    }
    if (step)
        step->cond = static_cast<std::uint8_t>(word >> 28);
    return step;
}

} // namespace

// The block runs from head to the closing branch at from, both included.
std::optional<CompiledLoop> CompiledLoop::compile(
    std::uint32_t head, std::uint32_t from, const Memory& memory)
{
    // Needs at least one instruction before the branch, and from above head so that the
    // subtraction cannot wrap. The quotient is the number of steps: at most 63, or 64 words with
    // the branch.
    if (from <= head || (head & 3) || (from - head) / 4 >= MAX_LOOP_WORDS)
        return std::nullopt;
    std::vector<std::uint32_t> words((from - head) / 4 + 1);
    if (!memory.read_block(head, words.data(), words.size() * 4))
        return std::nullopt;
    // B<cond> back to the head (not BL, not "never").
    const std::uint32_t branch = words.back();
    // The 24-bit offset is sign-extended and multiplied by 4, from a PC 8 ahead. For 0x1afffffa it
    // is -24, so the target is from - 16: a loop of four steps and the branch. A misaligned from
    // can never match an aligned head.
    const std::uint32_t target
        = from + 8 + (static_cast<std::uint32_t>(static_cast<std::int32_t>(branch << 8) >> 6));
    if ((branch & 0x0f000000) != 0x0a000000 || (branch >> 28) == 0xf || target != head)
        return std::nullopt;
    CompiledLoop loop;
    loop.head_ = head;
    loop.branch_condition_ = branch >> 28;
    words.pop_back();
    for (std::uint32_t word : words) {
        std::optional<Step> step = compile_step(word);
        if (!step)
            return std::nullopt;
        loop.steps_.push_back(*step);
    }
    return loop;
}

// Returns how many instructions were run, at most `most`, and sets next to the address to go on
// from. The count can be 0, with next at the head, when the budget is below one pass or the first
// step fails at once.
std::uint64_t CompiledLoop::run(Core& core, std::uint64_t most, std::uint32_t& next) const
{
    const std::uint64_t length = instructions();
    const Step* const first = steps_.data();
    const Step* const last = first + steps_.size();
    std::uint64_t ran = 0;
    for (;;) {
        // Only whole passes are started: with a length of 5 and a budget of 12, two passes run,
        // then 2 < 5 stops at 10. As ran grows only by a length that fitted, most - ran cannot
        // wrap.
        if (most - ran < length) {
            next = head_;
            return ran;
        }
        for (const Step* step = first; step != last; ++step) {
            // Earlier steps of this pass have taken effect and are counted; the failed one has not
            // and is not. Failing at index 2 gives next = head + 8.
            if (!step->run(core, *step)) {
                const auto index = static_cast<std::uint32_t>(step - first);
                next = head_ + 4 * index;
                return ran + index;
            }
        }
        ran += length;
        // The branch is not taken but was run, so it is in the count, and next is the word after
        // it: head + 20 for four steps.
        if (!condition_passes_fast(branch_condition_, core.regs.cpsr)) {
            next = head_ + 4 * static_cast<std::uint32_t>(steps_.size()) + 4;
            return ran;
        }
    }
}

const CompiledLoop* CompiledLoops::find(
    Decoded& branch, std::uint32_t head, std::uint32_t from, const Memory& memory)
{
    // A refusal is remembered on the decoded branch itself, so a loop that cannot compile is not
    // read and decoded again each time round.
    if (branch.not_compiled)
        return nullptr;
    // Both ends are in the key, since several branches can go back to one head, each closing a
    // different block.
    const std::uint64_t key = (static_cast<std::uint64_t>(from) << 32) | head;
    auto it = loops_.find(key);
    if (it == loops_.end()) {
        std::optional<CompiledLoop> loop = CompiledLoop::compile(head, from, memory);
        if (!loop) {
            branch.not_compiled = true;
            return nullptr;
        }
        it = loops_.emplace(key, std::move(*loop)).first;
    }
    // Points into loops_, so it is good only while that entry stays there.
    return &it->second;
}

} // namespace board::arm
