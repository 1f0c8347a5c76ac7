#include "compiled_loop.h"

#include "board/core/data_operation.h"
#include "instruction_forms.h"

namespace board::arm {

namespace {

using Step = CompiledLoop::Step;
using StepFunction = CompiledLoop::StepFunction;

// The longest block compiled.
constexpr std::uint32_t MAX_LOOP_WORDS = 256;

template <unsigned OPCODE, bool S, Operand KIND, std::uint32_t SHIFT>
std::uint32_t data_step(Core& core, const Step& step)
{
    Registers& regs = core.regs;
    std::uint32_t carry = regs.cpsr & FLAG_C;
    std::uint32_t b;
    if constexpr (KIND == IMMEDIATE) {
        b = step.value;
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
    return 1;
}

// Loads and stores on memory's fast path alone, in the interpreter's order: the base is
// written back before a loaded value, which wins when they are the same register.
template <bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT, unsigned MODE>
std::uint32_t transfer_step(Core& core, const Step& step)
{
    std::uint32_t* r = core.regs.r;
    const std::uint32_t base = r[step.n];
    std::uint32_t offset = step.value;
    if constexpr (REGISTER_OFFSET) {
        std::uint32_t shifter_carry = core.regs.cpsr & FLAG_C;
        offset = shift_by_immediate(SHIFT, r[step.m], step.amount, shifter_carry);
    }
    const std::uint32_t indexed = (MODE & UP) ? base + offset : base - offset;
    const std::uint32_t address = (MODE & PRE) ? indexed : base;
    std::uint32_t value = 0;
    if constexpr (LOAD) {
        if (!(BYTE ? core.load_byte_fast(address, value) : core.load_word_fast(address, value)))
            return 0;
    } else if (!(BYTE ? core.store_byte_fast(address, r[step.d])
                      : core.store_word_fast(address, r[step.d]))) {
        return 0;
    }
    if constexpr ((MODE & WRITE_BACK) != 0)
        r[step.n] = indexed;
    if constexpr (LOAD)
        r[step.d] = value;
    return 1;
}

// A branch forward inside the block: on over the steps it skips.
std::uint32_t forward_branch(Core&, const Step& step)
{
    return step.value;
}

template <StepFunction F> std::uint32_t if_condition_passes(Core& core, const Step& step)
{
    return condition_passes_fast(step.cond, core.regs.cpsr) ? F(core, step) : 1;
}
template <StepFunction F> StepFunction conditional(std::uint32_t word)
{
    return (word >> 28) == 0xe ? F : if_condition_passes<F>;
}

struct Steps {
    template <unsigned OPCODE, bool S, Operand KIND, std::uint32_t SHIFT>
    static StepFunction data(std::uint32_t word)
    {
        return conditional<data_step<OPCODE, S, KIND, SHIFT>>(word);
    }
    template <bool LOAD, bool BYTE, bool REGISTER_OFFSET, std::uint32_t SHIFT, unsigned MODE>
    static StepFunction transfer(std::uint32_t word)
    {
        return conditional<transfer_step<LOAD, BYTE, REGISTER_OFFSET, SHIFT, MODE>>(word);
    }
};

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
    step.run = pick_data_form<Steps>(word);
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
    if (step.d == 15 || step.n == 15 || (register_offset && step.m == 15))
        return std::nullopt;
    if (register_offset)
        step.amount = static_cast<std::uint8_t>((word >> 7) & 31);
    else
        step.value = word & 0xfff;
    step.run = pick_transfer_form<Steps>(word);
    return step;
}

bool is_branch(std::uint32_t word)
{
    return (word & 0x0f000000) == 0x0a000000;
}

std::uint32_t branch_target(std::uint32_t address, std::uint32_t word)
{
    return address + 8 + branch_offset(word);
}

// The instruction at `address` as a step; a branch only forward within the block, up to
// its closing branch at `from`.
std::optional<Step> compile_step(std::uint32_t address, std::uint32_t word, std::uint32_t from)
{
    if ((word >> 28) == 0xf)
        return std::nullopt;
    std::optional<Step> step;
    if (is_branch(word)) {
        const std::uint32_t target = branch_target(address, word);
        if (target <= address || target > from)
            return std::nullopt;
        step = Step {};
        step->value = (target - address) / 4;
        step->run = conditional<forward_branch>(word);
    } else if (((word >> 26) & 3) == 0) {
        step = data_processing(word);
    } else if (((word >> 26) & 3) == 1) {
        step = single_transfer(word);
    }
    if (step)
        step->cond = static_cast<std::uint8_t>(word >> 28);
    return step;
}

// One pass from the first step: the steps it ran (not counting those its branches
// skipped), or, when a step must be handed over, false with that step's index.
template <bool BRANCHES>
__attribute__((always_inline)) inline bool run_pass(
    Core& core, const Step* first, const Step* last, std::uint32_t& ran, std::uint32_t& index)
{
    std::uint32_t skipped = 0;
    for (const Step* step = first; step < last;) {
        const std::uint32_t advance = step->run(core, *step);
        if (advance == 0) {
            index = static_cast<std::uint32_t>(step - first);
            ran = index - skipped;
            return false;
        }
        if constexpr (BRANCHES) {
            skipped += advance - 1;
            step += advance;
        } else {
            ++step;
        }
    }
    ran = static_cast<std::uint32_t>(last - first) - skipped;
    return true;
}

template <bool BRANCHES>
std::uint64_t run_passes(Core& core, const Step* first, const Step* last, std::uint32_t head,
    std::uint32_t branch_condition, std::uint64_t most, std::uint32_t& next)
{
    const std::uint64_t length = static_cast<std::uint64_t>(last - first) + 1;
    std::uint64_t ran = 0;
    for (;;) {
        // A whole pass must fit, however many steps its branches skip.
        if (most - ran < length) {
            next = head;
            return ran;
        }
        std::uint32_t in_pass = 0, index = 0;
        if (!run_pass<BRANCHES>(core, first, last, in_pass, index)) {
            next = head + 4 * index;
            return ran + in_pass;
        }
        ran += in_pass + 1;
        if (!condition_passes_fast(branch_condition, core.regs.cpsr)) {
            next = head + 4 * static_cast<std::uint32_t>(length);
            return ran;
        }
    }
}

} // namespace

std::optional<CompiledLoop> CompiledLoop::compile(
    std::uint32_t head, std::uint32_t from, const Memory& memory)
{
    if (from <= head || (head & 3) || (from - head) / 4 >= MAX_LOOP_WORDS)
        return std::nullopt;
    std::vector<std::uint32_t> words((from - head) / 4 + 1);
    if (!memory.read_block(head, words.data(), words.size() * 4))
        return std::nullopt;
    // B<cond> back to the head (not BL, not "never").
    const std::uint32_t branch = words.back();
    if (!is_branch(branch) || (branch >> 28) == 0xf || branch_target(from, branch) != head)
        return std::nullopt;
    CompiledLoop loop;
    loop.head_ = head;
    loop.branch_condition_ = branch >> 28;
    words.pop_back();
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::optional<Step> step = compile_step(head + 4 * static_cast<std::uint32_t>(i), words[i], from);
        if (!step)
            return std::nullopt;
        loop.branches_ = loop.branches_ || is_branch(words[i]);
        loop.steps_.push_back(*step);
    }
    return loop;
}

std::uint64_t CompiledLoop::run(Core& core, std::uint64_t most, std::uint32_t& next) const
{
    const Step* const first = steps_.data();
    const Step* const last = first + steps_.size();
    return branches_ ? run_passes<true>(core, first, last, head_, branch_condition_, most, next)
                     : run_passes<false>(core, first, last, head_, branch_condition_, most, next);
}

const CompiledLoop* CompiledLoops::find(
    Decoded& branch, std::uint32_t head, std::uint32_t from, const Memory& memory)
{
    if (branch.not_compiled)
        return nullptr;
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
    return &it->second;
}

} // namespace board::arm
