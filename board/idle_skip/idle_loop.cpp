/*
 * Recognises a polling loop in a block of ARM words and works out how many of its passes will go
 * round. `analyze` classes each word, refuses what it cannot model, and keeps the words with their
 * classes; the other methods rely on those checks. `evaluate` interprets one pass on a copy of the
 * registers, reading through `LoopMemory` and gathering the earliest time a value may change.
 * `passes_going_round` calls it repeatedly, using `first_pass_reading_at` to jump over passes that
 * would read the same values. Separately, `test_form` reduces the simplest loops to a mask and a
 * constant, which `exit_test` completes with an address.
 */
#include "idle_loop.h"

#include <algorithm>
#include <array>
#include <utility>

#include "board/core/alu.h"
#include "board/core/data_operation.h"
#include "board/core/registers.h"

namespace board {

namespace {

using arm::condition_passes;
using arm::FLAG_C;

// The load classes are chosen by encoding alone, so stores land in them too; `load_form_allowed`
// is what turns those away.
enum class Kind { DATA, LOAD_WORD_BYTE, LOAD_HALF, BRANCH, OTHER };

// The field must be narrower than 32 bits, as a shift of 1u by 32 is undefined.
std::uint32_t bits(std::uint32_t w, int hi, int lo)
{
    return (w >> lo) & ((1u << (hi - lo + 1)) - 1);
}

// BRANCH is a plain B only: BL has bit 24 set, matches none of the later tests and ends as OTHER,
// which `analyze` refuses.
Kind kind_of(std::uint32_t w)
{
    std::uint32_t top = bits(w, 27, 25);
    if (top == 5 && !(w & (1u << 24)))
        return Kind::BRANCH;
    if (bits(w, 27, 26) == 1)
        return Kind::LOAD_WORD_BYTE;
    // Bits 7 and 4 both set mark the extra encodings inside the data-processing space, so this
    // must come before the DATA test or they would be taken for operations.
    if (top == 0 && (w & 0x90) == 0x90) {
        return bits(w, 6, 5) != 0 ? Kind::LOAD_HALF : Kind::OTHER; // multiplies and swaps
    }
    if (bits(w, 27, 26) == 0) {
        std::uint32_t opcode = bits(w, 24, 21);
        bool s = w & (1u << 20);
        if (arm::is_test(opcode) && !s)
            return Kind::OTHER; // MRS, MSR
        if (!(w & (1u << 25)) && (w & 0x10))
            return Kind::OTHER; // register-specified shift
        return Kind::DATA;
    }
    return Kind::OTHER;
}

// Registers and flags an instruction reads and writes, for the purity check: bits 0..15
// are r0..r15, then the flags N, Z, C and V each on their own.
constexpr int N = 16, Z = 17, C = 18, V = 19;
constexpr std::uint32_t bit(int n)
{
    return 1u << n;
}

struct Use {
    std::uint32_t reads = 0;
    std::uint32_t writes = 0;
};

// The lowest condition bit only inverts the test, so EQ and NE (0 and 1) both give case 0. Always
// (0xe) reads no flag.
std::uint32_t flags_read_by(std::uint32_t cond)
{
    switch (cond >> 1) {
    case 0: return bit(Z);
    case 1: return bit(C);
    case 2: return bit(N);
    case 3: return bit(V);
    case 4: return bit(C) | bit(Z);
    case 5: return bit(N) | bit(V);
    case 6: return bit(Z) | bit(N) | bit(V);
    default: return 0;
    }
}

// Whether the shifter operand produces a carry of its own rather than passing C through.
bool shifter_makes_carry(std::uint32_t w)
{
    // An immediate with zero rotation leaves C alone. For registers only LSL #0 does; the other
    // shift types encode something else with an amount of zero, such as LSR #32.
    if (w & (1u << 25))
        return bits(w, 11, 8) != 0;
    return !(bits(w, 6, 5) == 0 && bits(w, 11, 7) == 0);
}

// Writes are listed even if the instruction is conditional; the caller decides whether they can be
// counted on.
Use use_of(std::uint32_t w, Kind kind)
{
    Use use;
    use.reads |= flags_read_by(bits(w, 31, 28));
    switch (kind) {
    case Kind::DATA: {
        std::uint32_t opcode = bits(w, 24, 21);
        bool s = w & (1u << 20);
        // MOV and MVN ignore their first operand, so counting its field as a read could refuse a
        // good loop.
        if (opcode != arm::MOV && opcode != arm::MVN)
            use.reads |= bit(static_cast<int>(bits(w, 19, 16)));
        if (!(w & (1u << 25))) {
            use.reads |= bit(static_cast<int>(bits(w, 3, 0)));
            if (bits(w, 6, 5) == 3 && bits(w, 11, 7) == 0)
                use.reads |= bit(C); // RRX
        }
        if (opcode == arm::ADC || opcode == arm::SBC || opcode == arm::RSC)
            use.reads |= bit(C);
        if (!arm::is_test(opcode))
            use.writes |= bit(static_cast<int>(bits(w, 15, 12)));
        if (s) {
            use.writes |= bit(N) | bit(Z);
            // Logical operations leave V alone, and C as well unless the shifter makes a carry.
            if (!arm::is_logical(opcode))
                use.writes |= bit(C) | bit(V);
            else if (shifter_makes_carry(w))
                use.writes |= bit(C);
        }
        break;
    }
    case Kind::LOAD_WORD_BYTE:
        use.reads |= bit(static_cast<int>(bits(w, 19, 16)));
        if (w & (1u << 25))
            use.reads |= bit(static_cast<int>(bits(w, 3, 0)));
        use.writes |= bit(static_cast<int>(bits(w, 15, 12)));
        break;
    case Kind::LOAD_HALF:
        use.reads |= bit(static_cast<int>(bits(w, 19, 16)));
        if (!(w & (1u << 22)))
            use.reads |= bit(static_cast<int>(bits(w, 3, 0)));
        use.writes |= bit(static_cast<int>(bits(w, 15, 12)));
        break;
    default: break;
    }
    use.reads &= ~bit(15); // the PC reads as a constant here
    return use;
}

// A store would change memory, writeback or post-indexing would move the base from pass to pass,
// and a load into r15 would jump out of the block.
bool load_form_allowed(std::uint32_t w)
{
    bool load = w & (1u << 20), pre = w & (1u << 24), writeback = w & (1u << 21);
    return load && pre && !writeback && bits(w, 15, 12) != 15;
}

// Each pass must start from the same state: a register or flag that the loop writes may
// only be read after this pass has written it unconditionally.
bool carries_nothing_between_passes(const std::vector<std::uint32_t>& words)
{
    // All writes are gathered first, because a read early in the block may depend on a write
    // further down, made by the pass before.
    std::uint32_t written_in_loop = 0;
    for (std::uint32_t w : words) {
        written_in_loop |= use_of(w, kind_of(w)).writes;
    }
    std::uint32_t defined = 0;
    for (std::uint32_t w : words) {
        Use use = use_of(w, kind_of(w));
        // Reads are checked before this word's own writes count: `sub r0, r0, #1` reads an r0 left
        // by the previous pass, so it is refused. In `ldr r0, [r1]; tst r0, #1; beq`, r1 is never
        // written and r0 and Z are defined before use, so it passes.
        if (use.reads & written_in_loop & ~defined)
            return false;
        // A conditional instruction may be skipped, leaving the old value, so its writes define
        // nothing.
        if (bits(w, 31, 28) == 0xe)
            defined |= use.writes;
    }
    return true;
}

// In ARM state r15 reads as the instruction's own address plus 8, so it comes from `pc` and not
// from the register array.
std::uint32_t reg_value(const CoreRegisters& regs, std::uint32_t n, std::uint32_t pc)
{
    return n == 15 ? pc + 8 : regs.r[n];
}

// The shifter operand of a data-processing word; `carry` leaves as the shifter's carry out
// (as CPSR's C bit).
std::uint32_t shifted_operand(
    std::uint32_t w, const CoreRegisters& regs, std::uint32_t pc, std::uint32_t& carry)
{
    carry = regs.cpsr & FLAG_C;
    if (w & (1u << 25)) {
        const std::uint32_t value = arm::rotate_right(bits(w, 7, 0), 2 * bits(w, 11, 8));
        // A rotated immediate carries out its top bit; an unrotated one keeps the current C set
        // above.
        if (bits(w, 11, 8))
            carry = arm::bit_as_carry(value, 31);
        return value;
    }
    return arm::shift_by_immediate(bits(w, 6, 5), reg_value(regs, bits(w, 3, 0), pc), bits(w, 11, 7), carry);
}

// One data-processing operation on its operands, setting the flags when `set`.
using DataFunction = std::uint32_t (*)(
    std::uint32_t a, std::uint32_t b, std::uint32_t shifter_carry, std::uint32_t& cpsr, bool set);

// Making the opcode a template argument gives every operation the same signature, so
// `DATA_FUNCTIONS` can be indexed by opcode.
template <unsigned OPCODE>
std::uint32_t data_function(
    std::uint32_t a, std::uint32_t b, std::uint32_t shifter_carry, std::uint32_t& cpsr, bool set)
{
    std::uint32_t flags = 0;
    const std::uint32_t result = arm::data_operation<OPCODE>(a, b, cpsr, flags);
    if (set)
        arm::set_data_flags<OPCODE>(cpsr, result, shifter_carry, flags);
    return result;
}

template <std::size_t... OPCODES>
constexpr std::array<DataFunction, sizeof...(OPCODES)> data_functions(std::index_sequence<OPCODES...>)
{
    return { &data_function<OPCODES>... };
}

// By opcode, the sixteen operations the handlers and compiled loops share.
constexpr std::array<DataFunction, 16> DATA_FUNCTIONS = data_functions(std::make_index_sequence<16> {});

void execute_data(std::uint32_t w, CoreRegisters& regs, std::uint32_t pc)
{
    std::uint32_t shifter_carry = 0;
    const std::uint32_t op2 = shifted_operand(w, regs, pc, shifter_carry);
    const std::uint32_t rn = reg_value(regs, bits(w, 19, 16), pc);
    const std::uint32_t opcode = bits(w, 24, 21);
    const std::uint32_t result = DATA_FUNCTIONS[opcode](rn, op2, shifter_carry, regs.cpsr, w & (1u << 20));
    // Comparisons and tests have no destination. Both operands were read earlier, so the
    // destination may also be a source.
    if (!arm::is_test(opcode))
        regs.r[bits(w, 15, 12)] = result;
}

// Returns false, with the destination untouched, when the address is unaligned or the read cannot
// be predicted; the whole pass then has no answer.
bool execute_load(std::uint32_t w, Kind kind, CoreRegisters& regs, std::uint32_t pc, LoopMemory& memory,
    Cycles at, Cycles& next_change)
{
    std::uint32_t base = reg_value(regs, bits(w, 19, 16), pc);
    std::uint32_t offset = 0;
    unsigned width = 4;
    bool sign = false;
    if (kind == Kind::LOAD_WORD_BYTE) {
        if (w & (1u << 25)) {
            // Register offset shifted by an immediate: the data-processing operand form.
            std::uint32_t unused = 0;
            // Bit 25 means a register offset in a load but an immediate in a data-processing word,
            // so it is cleared to reach the register path. The shifter's carry is dropped, as
            // loads set no flags.
            offset = shifted_operand(w & ~(1u << 25), regs, pc, unused);
        } else {
            offset = bits(w, 11, 0);
        }
        width = (w & (1u << 22)) ? 1 : 4;
    } else {
        // The immediate is split into two nibbles around the opcode bits: 0x24 is held as 2 in
        // bits 11..8 and 4 in bits 3..0.
        offset
            = (w & (1u << 22)) ? (bits(w, 11, 8) << 4) | bits(w, 3, 0) : reg_value(regs, bits(w, 3, 0), pc);
        // 1 is an unsigned halfword, 2 a signed byte and 3 a signed halfword.
        std::uint32_t sh = bits(w, 6, 5);
        width = sh == 2 ? 1 : 2;
        sign = sh != 1;
    }
    std::uint32_t address = (w & (1u << 23)) ? base + offset : base - offset;
    if (address % width != 0)
        return false;
    std::uint32_t value = 0;
    Cycles change = NEVER;
    if (!memory.peek(address, width, at, value, change))
        return false;
    // Keeps the minimum over the pass's loads, since one changed value is enough to alter the
    // outcome.
    next_change = std::min(next_change, change);
    if (sign && width == 1) // sign extension is the point here
        value = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(value)));
    if (sign && width == 2)
        value = static_cast<std::uint32_t>(static_cast<std::int16_t>(value));
    regs.r[bits(w, 15, 12)] = value;
    return true;
}

} // namespace

std::optional<PollingLoop> PollingLoop::analyze(
    std::uint32_t address, const std::vector<std::uint32_t>& words)
{
    if (words.empty())
        return std::nullopt;
    for (std::size_t i = 0; i < words.size(); ++i) {
        std::uint32_t w = words[i];
        Kind kind = kind_of(w);
        bool last = i + 1 == words.size();
        if (bits(w, 31, 28) == 0xf)
            return std::nullopt;
        if (kind == Kind::BRANCH) {
            // Branch offsets count from the branch's address plus 8. For three words at 0x1000 the
            // branch sits at 0x1008, so only an offset of -16 returns to the start.
            const std::uint32_t target
                = address + 4 * static_cast<std::uint32_t>(i) + 8 + arm::branch_offset(w);
            if (!last || target != address)
                return std::nullopt;
        } else if (last) { // NOLINT(bugprone-branch-clone): each branch refuses a different instruction
            return std::nullopt;
        } else if (kind == Kind::DATA) {
            // Writing r15 would be a second way out of the block. Tests are let through because
            // they write no register.
            if (bits(w, 15, 12) == 15 && !arm::is_test(bits(w, 24, 21)))
                return std::nullopt;
        } else if (kind == Kind::LOAD_WORD_BYTE || kind == Kind::LOAD_HALF) {
            if (!load_form_allowed(w))
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!carries_nothing_between_passes(words))
        return std::nullopt;
    PollingLoop loop;
    loop.address_ = address;
    loop.words_ = words;
    for (std::uint32_t w : words)
        loop.kinds_.push_back(static_cast<std::uint8_t>(kind_of(w)));
    loop.test_form_ = test_form(words);
    return loop;
}

namespace {

constexpr std::uint32_t COND_EQ = 0x0, COND_NE = 0x1, COND_AL = 0xe;

// A data-processing instruction with an immediate operand, always executed.
bool is_immediate_data(std::uint32_t w, std::uint32_t opcode)
{
    return bits(w, 31, 28) == COND_AL && bits(w, 27, 26) == 0 && (w & (1u << 25))
        && bits(w, 24, 21) == opcode;
}

std::uint32_t immediate_of(std::uint32_t w)
{
    return arm::rotate_right(bits(w, 7, 0), 2 * bits(w, 11, 8));
}

} // namespace

// Failing to match is no refusal of the loop: it can still be evaluated pass by pass, only
// `exit_test` has nothing to give.
std::optional<PollingLoop::TestForm> PollingLoop::test_form(const std::vector<std::uint32_t>& words)
{
    if (words.size() != 3 && words.size() != 4)
        return std::nullopt;
    const std::uint32_t load = words[0];
    const Kind load_kind = kind_of(load);
    TestForm form;
    if (bits(load, 31, 28) != COND_AL)
        return std::nullopt;
    if (load_kind == Kind::LOAD_WORD_BYTE && !(load & (1u << 25))) {
        form.test.width = (load & (1u << 22)) ? 1 : 4;
        form.offset = bits(load, 11, 0);
    } else if (load_kind == Kind::LOAD_HALF && (load & (1u << 22)) && bits(load, 6, 5) == 1) {
        form.test.width = 2; // unsigned halfword, immediate offset
        form.offset = (bits(load, 11, 8) << 4) | bits(load, 3, 0);
    } else {
        return std::nullopt;
    }
    // Stored negated modulo 2^32, so `exit_test` can add it whichever direction the load uses.
    if (!(load & (1u << 23)))
        form.offset = 0u - form.offset;
    form.base = bits(load, 19, 16);
    std::uint32_t value_reg = bits(load, 15, 12);
    // `exit_test` takes the base straight from the registers, without the PC adjustment of
    // `reg_value`, and needs it to be unchanged by the load.
    if (form.base == 15 || form.base == value_reg)
        return std::nullopt;
    // The full word is a separate case because shifting 1u by 32 is undefined; a byte gives 0xff.
    std::uint32_t mask = form.test.width == 4 ? 0xffffffffu : (1u << (8 * form.test.width)) - 1;
    if (words.size() == 4) {
        const std::uint32_t w = words[1];
        if (!is_immediate_data(w, arm::AND) || (w & (1u << 20)) || bits(w, 19, 16) != value_reg
            || bits(w, 15, 12) == form.base || bits(w, 15, 12) == 15)
            return std::nullopt;
        // Successive masks combine: a byte load followed by AND #0xf0 leaves 0xf0. The test must
        // then look at the AND's destination.
        mask &= immediate_of(w);
        value_reg = bits(w, 15, 12);
    }
    const std::uint32_t test = words[words.size() - 2];
    const std::uint32_t branch = words.back();
    if (bits(test, 19, 16) != value_reg)
        return std::nullopt;
    std::uint32_t constant = 0;
    if (!(test & (1u << 20)))
        return std::nullopt;
    if (is_immediate_data(test, arm::CMP)) {
        constant = immediate_of(test);
    } else if (is_immediate_data(test, arm::TST)) {
        // TST compares with zero, so its immediate only narrows the mask. `ldrb; tst #1; beq`
        // gives mask 1, constant 0 and equal true: the loop goes round while bit 0 is clear.
        mask &= immediate_of(test);
    } else {
        return std::nullopt;
    }
    const std::uint32_t cond = bits(branch, 31, 28);
    if (cond != COND_EQ && cond != COND_NE)
        return std::nullopt;
    form.test.goes_round = { mask, constant, cond == COND_EQ };
    return form;
}

std::optional<ExitTest> PollingLoop::exit_test(const std::uint32_t* registers) const
{
    if (!test_form_)
        return std::nullopt;
    // A copy, because the address depends on the registers of this call while the stored form
    // serves them all.
    ExitTest test = test_form_->test;
    test.address = registers[test_form_->base] + test_form_->offset;
    if (test.address % test.width != 0)
        return std::nullopt; // an unaligned load rotates what it reads: left to the core
    return test;
}

bool runs_as_arm_words(std::uint32_t cpsr, std::uint32_t head)
{
    return !(cpsr & arm::FLAG_T) && !(head & 3);
}

bool PollingLoop::evaluate(const CoreRegisters& start, LoopMemory& memory, Cycles at, Cycles step,
    bool& loops_again, Cycles& next_change) const
{
    // The caller's registers stay as they were, so the same starting state can serve the next pass
    // evaluated.
    CoreRegisters regs = start;
    next_change = NEVER;
    for (std::size_t i = 0; i < words_.size(); ++i) {
        std::uint32_t w = words_[i];
        std::uint32_t pc = address_ + 4 * static_cast<std::uint32_t>(i);
        bool passes = condition_passes(bits(w, 31, 28), regs.cpsr);
        Kind kind = static_cast<Kind>(kinds_[i]);
        // Handled before the condition check: a branch not taken is an answer (the loop ends), not
        // an instruction to pass over.
        if (kind == Kind::BRANCH) {
            loops_again = passes;
            return true;
        }
        if (!passes)
            continue;
        if (kind == Kind::DATA) {
            // Instructions skipped by their condition still take up a step, as the time of a load
            // follows from its index.
            execute_data(w, regs, pc);
        } else if (!execute_load(w, kind, regs, pc, memory, at + i * step, next_change)) {
            return false;
        }
    }
    return false;
}

std::uint64_t PollingLoop::first_pass_reading_at(const PassTimes& times, Cycles t) const
{
    const Cycles last_instruction = (instructions() - 1) * times.step;
    // Also keeps the subtraction below from going under zero.
    if (t <= times.origin + last_instruction)
        return 0;
    // Rounds up; `length` must not be zero. With origin 100, length 12, step 4 and three
    // instructions, a change at 130 gives (130 - 100 - 8 + 11) / 12 = 2: pass 2 ends with an
    // instruction at 132, pass 1 with one at 120.
    return (t - times.origin - last_instruction + times.length - 1) / times.length;
}

// Stops at the first pass that leaves the loop or cannot be evaluated, and returns its index, so
// that pass is not counted.
std::uint64_t PollingLoop::passes_going_round(const CoreRegisters& regs, LoopMemory& memory,
    const PassTimes& times, Cycles end, std::uint64_t passes, std::uint64_t most) const
{
    while (passes < most) {
        bool loops_again = false;
        Cycles change = NEVER;
        if (!evaluate(regs, memory, times.origin + passes * times.length, times.step, loops_again, change)
            || !loops_again)
            break;
        const std::uint64_t next = change >= end ? most : first_pass_reading_at(times, change);
        // Moves on by at least one, since the pass just evaluated goes round even if a value
        // changes while it runs; without that the loop could stall. If pass 0 sees a change that
        // pass 2 may read first, pass 1 is counted unevaluated and pass 2 is evaluated next.
        passes = std::max(passes + 1, std::min(next, most));
    }
    return passes;
}

} // namespace board
