#include "compiled_loop.h"

#include <algorithm>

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

// A step's cycles before it runs: its condition and its data address as the registers are.
__attribute__((always_inline)) inline Cycles step_cycles(
    const Core& core, const InstructionCost& cost, const AccessCosts& costs)
{
    if (!condition_passes_fast(cost.cond, core.regs.cpsr))
        return cost.failed;
    if (!(cost.dynamic & InstructionCost::DATA))
        return cost.passed;
    return cost.passed + data_cycles(cost, cost.offset + core.regs.r[cost.base], costs);
}

// What a timed run needs of its loop: each step's cost and whether it varies from pass to
// pass (priced as it runs) or not (priced once, in `constant`, with the closing branch).
struct TimedPasses {
    const InstructionCost* costs;
    const std::uint8_t* varies;
    const InstructionCost& branch;
    const AccessCosts& access;
    std::int64_t constant; // a pass's steps that do not vary
    std::int64_t most_pass; // the most a pass's steps may take
};

template <bool BRANCHES>
std::uint64_t run_timed_passes(Core& core, const Step* first, const Step* last, const TimedPasses& timed,
    std::uint32_t head, std::uint64_t most, std::int64_t room, std::int64_t& spent, std::uint32_t& next)
{
    const auto steps = static_cast<std::uint32_t>(last - first);
    const std::uint64_t length = steps + 1ull;
    std::uint64_t ran = 0;
    std::int64_t cycles = spent; // kept out of memory while the steps run
    for (;;) {
        if (most - ran < length || cycles + timed.most_pass >= room) {
            next = head;
            break;
        }
        std::uint32_t skipped = 0;
        bool handed_over = false;
        for (std::uint32_t i = 0; i < steps;) {
            const Cycles step = timed.varies[i] ? step_cycles(core, timed.costs[i], timed.access) : 0;
            const std::uint32_t advance = first[i].run(core, first[i]);
            if (advance == 0) {
                next = head + 4 * i;
                ran += i - skipped;
                handed_over = true;
                break;
            }
            cycles += static_cast<std::int64_t>(step);
            if constexpr (BRANCHES) {
                skipped += advance - 1;
                i += advance;
            } else {
                ++i;
            }
        }
        if (handed_over)
            break;
        ran += length - skipped;
        cycles += timed.constant;
        if (!condition_passes_fast(timed.branch.cond, core.regs.cpsr)) {
            cycles += timed.branch.failed;
            next = head + 4 * static_cast<std::uint32_t>(length);
            break;
        }
        cycles += timed.branch.passed;
    }
    spent = cycles;
    return ran;
}

// The priced cost of the instruction `word` at `address` as a compiled step: a branch's
// refill is at its known target.
std::optional<InstructionCost> step_cost(std::uint32_t address, std::uint32_t word, const AccessCosts& costs)
{
    InstructionCost cost = price(arm_shape(word, address), address, 4, costs);
    if (is_branch(word)) {
        cost.passed
            = static_cast<std::uint16_t>(cost.passed + refill_cycles(branch_target(address, word), 4, costs));
        cost.dynamic &= static_cast<std::uint8_t>(~InstructionCost::REFILL);
    }
    if (cost.dynamic & ~InstructionCost::DATA)
        return std::nullopt;
    return cost;
}

// The registers a compiled step writes (a bit each).
std::uint32_t registers_written(std::uint32_t word)
{
    if (is_branch(word))
        return 0;
    const unsigned rd = (word >> 12) & 15, rn = (word >> 16) & 15;
    if (((word >> 26) & 3) == 0)
        return is_test((word >> 21) & 15) ? 0 : 1u << rd;
    const bool load = word & (1u << 20), pre = word & (1u << 24), write_back = word & (1u << 21);
    return (load ? 1u << rd : 0) | (!pre || write_back ? 1u << rn : 0);
}

// The most a step may take: its data at the dearest memory.
Cycles most_step_cycles(const InstructionCost& cost, const AccessCosts& costs)
{
    Cycles data = 0;
    if (cost.dynamic & InstructionCost::DATA) {
        for (std::uint32_t block = 0; block < 256; ++block)
            data = std::max(data, data_cycles(cost, block << 24, costs));
    }
    return std::max<Cycles>(cost.passed + data, cost.failed);
}

} // namespace

std::optional<CompiledLoop> CompiledLoop::compile(
    std::uint32_t head, std::uint32_t from, const Memory& memory, const AccessCosts* costs)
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
    if (costs && !loop.price(words, branch, *costs))
        return std::nullopt;
    return loop;
}

bool CompiledLoop::price(
    const std::vector<std::uint32_t>& words, std::uint32_t branch, const AccessCosts& costs)
{
    // A step varies from pass to pass when it is a branch, one a branch may skip, a load
    // or store whose base register a step writes, or conditional with a cost that its
    // condition decides.
    std::uint32_t written = 0;
    std::vector<bool> skippable(words.size());
    for (std::size_t i = 0; i < words.size(); ++i) {
        written |= registers_written(words[i]);
        if (is_branch(words[i])) {
            const std::uint32_t address = head_ + 4 * static_cast<std::uint32_t>(i);
            const std::size_t target = (branch_target(address, words[i]) - head_) / 4;
            for (std::size_t j = i + 1; j < target && j < words.size(); ++j)
                skippable[j] = true;
        }
    }
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::optional<InstructionCost> cost
            = step_cost(head_ + 4 * static_cast<std::uint32_t>(i), words[i], costs);
        if (!cost)
            return false;
        costs_.push_back(*cost);
        most_pass_cycles_ += static_cast<std::int64_t>(most_step_cycles(*cost, costs));
        const bool data = cost->dynamic & InstructionCost::DATA;
        const bool conditional = (words[i] >> 28) != 0xe && (data || cost->passed != cost->failed);
        const bool varies
            = conditional || is_branch(words[i]) || skippable[i] || (data && ((written >> cost->base) & 1));
        varies_.push_back(varies);
        varies_any_ = varies_any_ || varies;
        if (!varies && data)
            invariant_data_.push_back(static_cast<std::uint32_t>(i));
        else if (!varies)
            constant_code_ += cost->passed;
    }
    std::optional<InstructionCost> cost
        = step_cost(head_ + 4 * static_cast<std::uint32_t>(words.size()), branch, costs);
    if (!cost)
        return false;
    branch_cost_ = *cost;
    return true;
}

std::int64_t CompiledLoop::constant_cycles(
    const Core& core, const AccessCosts& costs, std::size_t steps) const
{
    std::int64_t cycles = 0;
    for (std::size_t i = 0; i < steps; ++i) {
        if (!varies_[i])
            cycles += static_cast<std::int64_t>(step_cycles(core, costs_[i], costs));
    }
    return cycles;
}

std::uint64_t CompiledLoop::run_timed(Core& core, const AccessCosts& costs, std::uint64_t most,
    std::int64_t room, std::int64_t& spent, std::uint32_t& next) const
{
    const Step* const first = steps_.data();
    const Step* const last = first + steps_.size();
    // The steps that do not vary read only registers no step writes: priced once a run.
    std::int64_t constant = constant_code_;
    for (const std::uint32_t i : invariant_data_)
        constant += static_cast<std::int64_t>(step_cycles(core, costs_[i], costs));
    if (!branches_ && !varies_any_)
        return run_constant(core, costs, most, room, constant, spent, next);
    const TimedPasses timed { costs_.data(), varies_.data(), branch_cost_, costs, constant,
        most_pass_cycles_ };
    std::uint64_t ran = branches_
        ? run_timed_passes<true>(core, first, last, timed, head_, most, room, spent, next)
        : run_timed_passes<false>(core, first, last, timed, head_, most, room, spent, next);
    // A pass left for the interpreter at a load or store: its steps before it that do not vary.
    const std::size_t index = (next - head_) / 4;
    if (index > 0 && index < steps_.size())
        spent += constant_cycles(core, costs, index);
    return ran;
}

// Every pass takes the same: as many as fit before the deadline run as untimed passes do.
std::uint64_t CompiledLoop::run_constant(Core& core, const AccessCosts& costs, std::uint64_t most,
    std::int64_t room, std::int64_t constant, std::int64_t& spent, std::uint32_t& next) const
{
    const std::uint64_t length = instructions();
    const std::int64_t pass = constant + branch_cost_.passed;
    // Pass k starts at spent + k * pass, and must reach its branch before the deadline.
    const std::int64_t left = room - spent - constant;
    const std::uint64_t passes = left <= 0 ? 0 : static_cast<std::uint64_t>((left + pass - 1) / pass);
    const std::uint64_t ran = run(core, std::min(most, passes * length), next);
    const std::uint64_t whole = ran / length;
    const std::size_t index = (next - head_) / 4;
    if (index == length) // the branch went on past the loop at the end of the last pass
        spent += static_cast<std::int64_t>(whole - 1) * pass + constant + branch_cost_.failed;
    else
        spent += static_cast<std::int64_t>(whole) * pass + constant_cycles(core, costs, index);
    return ran;
}

std::uint64_t CompiledLoop::run(Core& core, std::uint64_t most, std::uint32_t& next) const
{
    const Step* const first = steps_.data();
    const Step* const last = first + steps_.size();
    return branches_ ? run_passes<true>(core, first, last, head_, branch_condition_, most, next)
                     : run_passes<false>(core, first, last, head_, branch_condition_, most, next);
}

const CompiledLoop* CompiledLoops::find(
    Decoded& branch, std::uint32_t head, std::uint32_t from, const Memory& memory, const AccessCosts* costs)
{
    if (branch.not_compiled)
        return nullptr;
    const std::uint64_t key = (static_cast<std::uint64_t>(from) << 32) | head;
    auto it = loops_.find(key);
    if (it == loops_.end()) {
        std::optional<CompiledLoop> loop = CompiledLoop::compile(head, from, memory, costs);
        if (!loop) {
            branch.not_compiled = true;
            return nullptr;
        }
        it = loops_.emplace(key, std::move(*loop)).first;
    }
    return &it->second;
}

} // namespace board::arm
