// Our interpreter against the Unicorn core as the reference: random instruction sequences
// (ARM and Thumb, every mode, flags, every load and store addressing form, exceptions,
// exception returns into ARM and into Thumb code) run
// on both from the same state, and the registers of every mode, the SPSRs, CPSR, how the
// run ended, the instructions it counted and the data memory must come out the same. A
// failure prints the sequence. It compares state, not time: the cycle-type timing
// (`--timing arm7tdmi`) is our interpreter's alone, and tests/core/cycle_timing_test.cpp
// checks it against the cost model's formulas; under the fixed timing both cores share one
// clock (tests/core/unicorn_cpu_test.cpp).
//
// CPU_DIFFERENTIAL_SEQUENCES=N runs N sequences of each instruction set instead of the
// default; CPU_DIFFERENTIAL_SEED=S sets the seed ("random" picks one and prints it);
// CPU_DIFFERENTIAL_ITEMS=N makes sequences of at most N items (1 to find a single culprit).
//
// The generator leaves out what the reference's TI925T model does differently from an
// ARM7TDMI, or what ARMv4 leaves unpredictable (the interpreter's choices for those are
// listed in board/core/arm/arm_decoder.cpp):
// - coprocessor 15 (the TI925T has a system control coprocessor; the ARM7TDMI has none, so
//   every coprocessor instruction is undefined there), and the condition NV;
// - stores of PC (the ARM7TDMI stores the address plus 12, the reference plus 8) and PC as
//   an operand of a register-specified shift;
// - unaligned word loads (the ARM7TDMI rotates the aligned word, the reference loads the
//   unaligned one), unaligned word stores and unaligned halfword accesses (the ARM7TDMI
//   rotates LDRH's halfword, sign-extends LDRSH's byte and stores STRH at the address
//   below; the reference reads and writes the unaligned halfword);
// - non-zero should-be-zero fields (the reference's decoder takes MUL, MOV and MVN with a
//   non-zero Rn as undefined; the ARM7TDMI ignores the field);
// - loads into the base register with write-back, STM with write-back and the base in
//   the list, empty register lists (tests/core/interpreter_cpu_test.cpp has the ARM7TDMI's
//   results for those), MUL with Rd = Rm, long multiplies with equal registers, SPSR
//   reads in user and system modes, mode fields that name no mode;
// - a LDM or STM that aborts halfway (the reference may have stored some words), and any
//   load or store with write-back that aborts (the ARM7TDMI writes the base back, the
//   reference leaves it): only bases in the data memory have write-back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <iomanip>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "board/bus/bus.h"
#include "board/bus/trace.h"
#include "board/core/arm/interpreter_cpu.h"
#include "board/core/unicorn/unicorn_cpu.h"
#include "fake_services.h"

namespace {

using board::Cpu;
using board::CpuStop;

constexpr std::uint32_t CODE_BASE = 0x00000000, CODE_SIZE = 0x00200000;
constexpr std::uint32_t DATA_BASE = 0x0c000000, DATA_SIZE = 0x00010000;
constexpr std::uint32_t DATA_MIDDLE = DATA_BASE + DATA_SIZE / 2;
// Two ARM helpers, each two instructions then its return address: read and write SPSR.
constexpr std::uint32_t READ_SPSR = 0x1000, WRITE_SPSR = 0x1010;
constexpr std::uint32_t SLOT_BASE = 0x2000, SLOT_SIZE = 0x100;
constexpr std::uint32_t SLOTS = (CODE_SIZE - SLOT_BASE) / SLOT_SIZE;
constexpr std::uint32_t UNMAPPED = 0x08000000;

constexpr std::uint32_t MODES[] = { 0x10, 0x11, 0x12, 0x13, 0x17, 0x1b, 0x1f };
constexpr std::uint32_t T_BIT = 1u << 5;

bool has_spsr(std::uint32_t mode)
{
    return mode != 0x10 && mode != 0x1f;
}

// One core with the surroundings it needs: a clock, a bus with no devices, memory.
struct Machine {
    test::FakeServices services;
    board::Trace trace;
    board::Bus bus;
    std::unique_ptr<Cpu> cpu;

    explicit Machine(bool reference)
        : bus(services, trace, [this] { return cpu->access_pc(); })
    {
        if (reference)
            cpu = std::make_unique<board::UnicornCpu>(services.scheduler(), bus, true);
        else
            cpu = std::make_unique<board::InterpreterCpu>(services.scheduler(), bus);
        cpu->map_ram(CODE_BASE, CODE_SIZE);
        cpu->map_ram(DATA_BASE, DATA_SIZE);
        cpu->set_idle_skip(false);
        write_helpers();
    }

    // A sequence's store may land on the helpers (code memory is all RAM): they are
    // written again before the state is read back through them.
    static constexpr std::uint32_t HELPERS[] = { 0xe14f0000, 0xeaffffff, 0, 0, 0xe16ff000, 0xeaffffff };
    std::vector<std::uint8_t> helper_bytes() const
    {
        std::vector<std::uint8_t> bytes(sizeof HELPERS);
        cpu->read_memory(READ_SPSR, bytes.data(), bytes.size());
        return bytes;
    }
    void write_helpers() { cpu->write_memory(READ_SPSR, HELPERS, sizeof HELPERS); }

    CpuStop run_from(std::uint32_t pc, std::uint32_t end)
    {
        cpu->set_reg(15, pc);
        cpu->set_call_return(end);
        CpuStop stop = cpu->run(services.scheduler().now() + 1000000);
        cpu->set_call_return(std::nullopt);
        return stop;
    }
    // Runs an ARM helper in the current mode with r0 as its operand; returns r0.
    std::uint32_t helper(std::uint32_t address, std::uint32_t r0)
    {
        std::uint32_t cpsr = cpu->cpsr();
        cpu->set_cpsr(cpsr & ~T_BIT);
        cpu->set_reg(0, r0);
        run_from(address, address + 8);
        std::uint32_t result = cpu->reg(0);
        cpu->set_cpsr(cpsr);
        return result;
    }
};

struct State {
    std::uint32_t r[16] {};
    std::uint32_t cpsr = 0;
    // r8..r14 and SPSR of every mode, in the order of MODES.
    std::uint32_t banked[7][7] {};
    std::uint32_t spsr[7] {};
};

void load_state(Machine& m, const State& s, const std::vector<std::uint8_t>& data)
{
    Cpu& cpu = *m.cpu;
    for (int i = 0; i < 7; ++i) {
        std::uint32_t mode = MODES[i];
        cpu.set_cpsr(mode | 0xc0);
        int first = (mode == 0x10 || mode == 0x11) ? 8 : 13; // user's r8-r12 set once
        for (int n = first; n <= 14; ++n)
            cpu.set_reg(n, s.banked[i][n - 8]);
        if (has_spsr(mode))
            m.helper(WRITE_SPSR, s.spsr[i]);
    }
    cpu.set_cpsr(s.cpsr);
    for (int n = 0; n < 8; ++n)
        cpu.set_reg(n, s.r[n]);
    cpu.write_memory(DATA_BASE, data.data(), data.size());
}

State capture(Machine& m)
{
    Cpu& cpu = *m.cpu;
    State s;
    for (int n = 0; n < 16; ++n)
        s.r[n] = cpu.reg(n);
    s.cpsr = cpu.cpsr();
    for (int i = 0; i < 7; ++i) {
        cpu.set_cpsr((s.cpsr & ~0x3fu) | MODES[i]);
        for (int n = 8; n <= 14; ++n)
            s.banked[i][n - 8] = cpu.reg(n);
        if (has_spsr(MODES[i]))
            s.spsr[i] = m.helper(READ_SPSR, 0);
    }
    cpu.set_cpsr(s.cpsr);
    for (int n = 0; n < 16; ++n)
        cpu.set_reg(n, s.r[n]);
    return s;
}

std::string hex(std::uint32_t v)
{
    std::ostringstream out;
    out << "0x" << std::hex << std::setw(8) << std::setfill('0') << v;
    return out.str();
}

std::string differences(const State& a, const State& b)
{
    std::ostringstream out;
    for (int n = 0; n < 16; ++n) {
        if (a.r[n] != b.r[n])
            out << " r" << n << ": " << hex(a.r[n]) << " vs " << hex(b.r[n]) << "\n";
    }
    if (a.cpsr != b.cpsr)
        out << " cpsr: " << hex(a.cpsr) << " vs " << hex(b.cpsr) << "\n";
    for (int i = 0; i < 7; ++i) {
        for (int n = 0; n < 7; ++n) {
            if (a.banked[i][n] != b.banked[i][n])
                out << " mode " << hex(MODES[i]) << " r" << n + 8 << ": " << hex(a.banked[i][n]) << " vs "
                    << hex(b.banked[i][n]) << "\n";
        }
        if (a.spsr[i] != b.spsr[i])
            out << " mode " << hex(MODES[i]) << " spsr: " << hex(a.spsr[i]) << " vs " << hex(b.spsr[i])
                << "\n";
    }
    return out.str();
}

// A sequence under construction: words or halfwords, each with what it is, and forward
// branches resolved when the end is known.
struct Sequence {
    bool thumb = false;
    std::vector<std::uint32_t> code;
    std::vector<std::string> names;
    std::vector<std::size_t> item_starts; // branches land only at the start of an item
    struct Branch {
        std::size_t at, item;
        unsigned skip;
        std::function<std::uint32_t(std::int32_t)> encode; // from the offset in units
    };
    std::vector<Branch> branches;

    std::vector<bool> changes_mode; // per item: branches never jump over these
    void start_item()
    {
        item_starts.push_back(code.size());
        changes_mode.push_back(false);
    }
    void mark_mode_change() { changes_mode.back() = true; }
    void branch(unsigned skip, std::function<std::uint32_t(std::int32_t)> encode)
    {
        branches.push_back({ code.size() - 1, item_starts.size() - 1, skip, std::move(encode) });
    }
    // Ends the sequence with a branch to the next address (so that it ends a basic block)
    // and resolves the forward branches.
    void finish(std::uint32_t branch_to_next)
    {
        start_item();
        add(branch_to_next, "b next (end)");
        for (const auto& b : branches) {
            std::size_t item = b.item + 1;
            while (item < b.item + 1 + b.skip && item + 1 < item_starts.size() && !changes_mode[item])
                ++item;
            std::size_t target = item_starts[item];
            code[b.at] = b.encode(static_cast<std::int32_t>(target) - static_cast<std::int32_t>(b.at) - 2);
        }
    }
    void add(std::uint32_t word, std::string name)
    {
        code.push_back(word);
        names.push_back(std::move(name));
    }
    std::string listing(std::uint32_t address) const
    {
        std::ostringstream out;
        unsigned size = thumb ? 2 : 4;
        for (std::size_t i = 0; i < code.size(); ++i) {
            out << "  " << hex(address + static_cast<std::uint32_t>(i) * size) << ": "
                << (thumb ? hex(code[i]).substr(6) : hex(code[i]).substr(2)) << "  " << names[i] << "\n";
        }
        return out.str();
    }
};

class Generator {
public:
    Generator(std::uint32_t seed, unsigned max_items)
        : rng_(seed)
        , max_items_(max_items)
    {
    }

    unsigned below(unsigned n) { return static_cast<unsigned>(rng_() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    std::uint32_t word() { return static_cast<std::uint32_t>(rng_()); }
    std::uint32_t interesting()
    {
        static constexpr std::uint32_t SPECIAL[]
            = { 0, 1, 2, 31, 32, 33, 0x7fffffff, 0x80000000, 0xffffffff, 0xfffffffe, 0x100, 0xff };
        switch (below(4)) {
        case 0: return SPECIAL[below(12)];
        case 1: return below(64);
        default: return word();
        }
    }
    std::uint32_t data_address() { return DATA_MIDDLE - 0x800 + below(0x400) * 4; }
    std::uint32_t valid_psr(bool thumb)
    {
        return (word() & 0xf00000c0u) | MODES[below(7)] | (thumb ? T_BIT : 0);
    }

    State initial_state(bool thumb)
    {
        State s;
        for (auto& row : s.banked) {
            for (auto& v : row)
                v = interesting();
        }
        for (int n = 0; n < 8; ++n)
            s.r[n] = interesting();
        for (auto& v : s.spsr)
            v = valid_psr(false);
        // Base and index registers point into the data (in every bank).
        for (auto& row : s.banked) {
            row[13 - 8] = data_address();
            if (!thumb) {
                row[11 - 8] = data_address();
                row[12 - 8] = data_address();
                row[10 - 8] = below(0x100) * 4;
            }
        }
        if (thumb) {
            s.r[5] = below(0x40) * 4;
            s.r[6] = data_address();
            s.r[7] = data_address();
        }
        s.cpsr = valid_psr(thumb);
        return s;
    }

    Sequence arm_sequence(std::uint32_t initial_mode, const std::uint32_t spsr[7]);
    Sequence thumb_sequence();

private:
    std::uint32_t cond() { return chance(75) ? 0xe : below(14); }
    unsigned arm_dest()
    {
        static constexpr unsigned DEST[] = { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 14 };
        return DEST[below(11)];
    }
    unsigned arm_any_but_pc() { return below(15); }
    unsigned arm_base()
    {
        static constexpr unsigned BASES[] = { 11, 12, 13 };
        return BASES[below(3)];
    }
    void arm_item(Sequence& seq, std::uint32_t& mode, std::uint32_t spsr[7]);
    void thumb_return(Sequence& seq);
    void thumb_item(Sequence& seq);

    std::mt19937 rng_;
    unsigned max_items_;
};

int mode_index(std::uint32_t mode)
{
    for (int i = 0; i < 7; ++i) {
        if (MODES[i] == mode)
            return i;
    }
    return 0;
}

Sequence Generator::arm_sequence(std::uint32_t initial_mode, const std::uint32_t initial_spsr[7])
{
    Sequence seq;
    std::uint32_t mode = initial_mode;
    std::uint32_t spsr[7];
    std::copy(initial_spsr, initial_spsr + 7, spsr);
    unsigned items = 1 + below(max_items_);
    for (unsigned i = 0; i < items; ++i) {
        seq.start_item();
        arm_item(seq, mode, spsr);
    }
    if (has_spsr(mode) && chance(20)) {
        seq.start_item();
        thumb_return(seq);
    }
    seq.finish(0xeaffffff);
    return seq;
}

// An exception return into Thumb code at an address ending in 2, the sequence's last
// item: SPSR gets a Thumb state and a mode, and the return lands on the upper half of a
// word whose lower half must not run; two Thumb instructions then reach the end.
void Generator::thumb_return(Sequence& seq)
{
    const std::uint32_t to = MODES[below(7)] | T_BIT | (below(4) << 6);
    seq.add(0xe361f000 | to, "msr spsr_c, #" + hex(to));
    switch (below(3)) {
    case 0:
        seq.add(0xe28fe002, "add lr, pc, #2");
        seq.add(0xe1b0f00e, "movs pc, lr (into Thumb)");
        break;
    case 1:
        seq.add(0xe28fe006, "add lr, pc, #6");
        seq.add(0xe25ef004, "subs pc, lr, #4 (into Thumb)");
        break;
    default:
        seq.add(0xe28f0006, "add r0, pc, #6");
        seq.add(0xe52d0004, "str r0, [sp, #-4]!");
        seq.add(0xe8fd8000, "ldmia sp!, {pc}^ (into Thumb)");
        break;
    }
    seq.add(0x33013201, "thumb: adds r2, #1 (skipped); adds r3, #1");
    seq.add(0x46c0e002, "thumb: b end; nop");
    seq.mark_mode_change();
}

void Generator::arm_item(Sequence& seq, std::uint32_t& mode, std::uint32_t spsr[7])
{
    const std::uint32_t c = cond() << 28;
    switch (below(20)) {
    case 0:
    case 1:
    case 2:
    case 3: { // data processing
        std::uint32_t opcode = below(16);
        bool test = opcode >= 8 && opcode <= 11;
        std::uint32_t s = (test || chance(50)) ? 1u << 20 : 0;
        std::uint32_t rd = test ? 0 : arm_dest();
        std::uint32_t rn = chance(10) ? 15 : arm_any_but_pc();
        std::uint32_t operand;
        std::string form;
        switch (below(3)) {
        case 0:
            operand = (1u << 25) | (below(16) << 8) | below(256);
            form = "immediate";
            break;
        case 1:
            operand = (below(32) << 7) | (below(4) << 5) | (chance(10) ? 15 : arm_any_but_pc());
            form = "shift by immediate";
            break;
        default:
            if (rn == 15)
                rn = arm_any_but_pc();
            operand = (arm_any_but_pc() << 8) | (below(4) << 5) | 0x10 | arm_any_but_pc();
            form = "shift by register";
        }
        if (opcode == 13 || opcode == 15)
            rn = 0; // MOV and MVN

        seq.add(c | (opcode << 21) | s | (rn << 16) | (rd << 12) | operand,
            "data processing op " + std::to_string(opcode) + (s ? " S " : " ") + form);
        return;
    }
    case 4: { // multiplies
        unsigned rd = arm_dest(), rm = arm_dest(), rs = arm_any_but_pc(), rn = arm_any_but_pc();
        if (rd == rm)
            rm = rd == 0 ? 1 : 0;
        std::uint32_t s = chance(50) ? 1u << 20 : 0;
        if (chance(50)) {
            std::uint32_t accumulate = chance(50) ? 1u << 21 : 0;
            seq.add(c | accumulate | s | (rd << 16) | ((accumulate ? rn : 0) << 12) | (rs << 8) | 0x90 | rm,
                "mul/mla");
        } else {
            unsigned lo = arm_dest(), hi;
            do
                hi = arm_dest();
            while (hi == lo);
            do
                rm = arm_dest();
            while (rm == lo || rm == hi);
            seq.add(c | 0x00800000 | (below(4) << 21) | s | (hi << 16) | (lo << 12) | (rs << 8) | 0x90 | rm,
                "long multiply");
        }
        return;
    }
    case 5:
    case 6:
    case 7: { // single transfer
        bool load = chance(50), byte = chance(40), reg = chance(40);
        bool pre = chance(70), writeback = chance(30);
        unsigned rn = arm_base();
        if (load && !writeback && pre && chance(15))
            rn = 15; // a literal
        if (chance(5))
            rn = below(10); // anywhere: usually an abort
        unsigned rd = load ? arm_dest() : arm_any_but_pc();
        std::uint32_t offset
            = reg ? (below(3) << 7) | (below(10) == 0 ? below(4) << 5 : 0) | 10 : below(0x1000);
        if (!byte || writeback || !pre) {
            // Unaligned words differ: keep bases and word offsets word-aligned.
            offset = reg ? (below(3) << 7) | 10 : below(0x400) * 4;
            if (rn < 10)
                rn = arm_base();
        }
        if ((writeback || !pre) && rd == rn)
            rd = load ? 0 : 1;
        std::uint32_t w = c | 0x04000000 | (reg ? 1u << 25 : 0) | (pre ? 1u << 24 : 0)
            | (chance(50) ? 1u << 23 : 0) | (byte ? 1u << 22 : 0) | (pre && writeback ? 1u << 21 : 0)
            | (load ? 1u << 20 : 0) | (rn << 16) | (rd << 12) | offset;
        seq.add(w,
            std::string(load ? "ldr" : "str") + (byte ? "b" : "") + (reg ? " register offset" : "")
                + (pre ? (writeback ? " pre-indexed!" : " offset") : " post-indexed"));
        return;
    }
    case 8:
    case 9: { // halfword and signed transfers, kept halfword-aligned
        unsigned kind = below(4); // 0 STRH, 1 LDRH, 2 LDRSB, 3 LDRSH
        bool load = kind != 0;
        unsigned sh = kind == 0 ? 1 : kind == 1 ? 1 : kind == 2 ? 2 : 3;
        bool immediate = chance(60), pre = chance(70), writeback = chance(30);
        unsigned rn = arm_base();
        unsigned rd = load ? arm_dest() : arm_any_but_pc();
        if ((writeback || !pre) && rd == rn)
            rd = load ? 0 : 1;
        std::uint32_t offset = immediate ? (kind == 2 ? below(256) : below(128) * 2) : 10;
        if (writeback || !pre)
            offset = immediate ? below(64) * 4 : 10; // bases stay word-aligned
        std::uint32_t w = c | (pre ? 1u << 24 : 0) | (chance(50) ? 1u << 23 : 0) | (immediate ? 1u << 22 : 0)
            | (pre && writeback ? 1u << 21 : 0) | (load ? 1u << 20 : 0) | (rn << 16) | (rd << 12)
            | ((offset & 0xf0) << 4) | 0x90 | (sh << 5) | (offset & 15);
        static const char* const NAMES[] = { "strh", "ldrh", "ldrsb", "ldrsh" };
        seq.add(
            w, std::string(NAMES[kind]) + (immediate ? " immediate" : " register") + (pre ? "" : " post"));
        return;
    }
    case 10: { // swap, word-aligned
        unsigned rn = arm_base(), rd = arm_dest(), rm = arm_any_but_pc();
        if (rm == rn)
            rm = 0;
        bool byte = chance(50);
        seq.add(c | 0x01000090 | (byte ? 1u << 22 : 0) | (rn << 16) | (rd << 12) | rm, byte ? "swpb" : "swp");
        return;
    }
    case 11:
    case 12: { // block transfer
        bool load = chance(50), writeback = chance(50);
        unsigned rn = arm_base();
        std::uint32_t list = word() & 0x43ff; // r0-r9, r14
        if (!load)
            list |= word() & 0x3800;
        if (writeback || load)
            list &= ~(1u << rn);
        if (list == 0)
            list = 1;
        bool user = has_spsr(mode) && chance(20);
        if (user)
            writeback = false;
        std::uint32_t w = c | 0x08000000 | (below(4) << 23) | (user ? 1u << 22 : 0)
            | (writeback ? 1u << 21 : 0) | (load ? 1u << 20 : 0) | (rn << 16) | list;
        seq.add(w, std::string(load ? "ldm" : "stm") + (user ? "^" : ""));
        return;
    }
    case 13: { // forward branch
        bool link = chance(30);
        seq.add(0, link ? "bl forward" : "b forward");
        seq.branch(below(4), [c, link](std::int32_t offset) {
            return c | 0x0a000000 | (link ? 1u << 24 : 0) | (static_cast<std::uint32_t>(offset) & 0xffffff);
        });
        return;
    }
    case 14: { // BX to the next instruction
        unsigned rm = arm_dest();
        seq.add(0xe28f0000 | (rm << 12), "add rm, pc, #0");
        seq.add(c | 0x012fff10 | rm, "bx rm");
        return;
    }
    case 15: { // status registers
        switch (below(4)) {
        case 0: {
            bool read_spsr = has_spsr(mode) && chance(50);
            seq.add(c | 0x010f0000 | (read_spsr ? 1u << 22 : 0) | (arm_dest() << 12),
                read_spsr ? "mrs spsr" : "mrs cpsr");
            return;
        }
        case 1: { // flags, immediate or register
            bool to_spsr = has_spsr(mode) && chance(30);
            if (chance(50))
                seq.add(c | 0x0328f000 | (to_spsr ? 1u << 22 : 0) | (2u << 8) | below(16), "msr psr_f, #imm");
            else
                seq.add(c | 0x0128f000 | (to_spsr ? 1u << 22 : 0) | arm_any_but_pc(), "msr psr_f, rm");
            return;
        }
        default: { // a mode switch
            std::uint32_t to = MODES[below(7)] | (below(4) << 6);
            seq.add(0xe321f000 | to, "msr cpsr_c, #" + hex(to));
            seq.mark_mode_change();
            if (mode != 0x10)
                mode = to & 0x1f;
            return;
        }
        }
    }
    case 16: { // exception return to the next instructions
        if (!has_spsr(mode))
            return;
        std::uint32_t to = spsr[mode_index(mode)] & 0x1f;
        if (chance(50)) {
            seq.add(0xe28fe000, "add lr, pc, #0");
            seq.add(chance(50) ? 0xe1b0f00e : 0xe25ef000, "movs pc, lr / subs pc, lr, #0");
        } else {
            seq.add(0xe28f0004, "add r0, pc, #4");
            seq.add(0xe52d0004, "str r0, [sp, #-4]!");
            seq.add(0xe8fd8000, "ldmia sp!, {pc}^");
        }
        seq.mark_mode_change();
        mode = to;
        return;
    }
    case 17: { // undefined and coprocessor instructions, SWI
        switch (below(5)) {
        case 0: seq.add(c | 0x0f000000 | (word() & 0xffffff), "swi"); return;
        case 1: seq.add(c | 0x0e000000 | (word() & 0xfff0ff) | (below(14) << 8), "cdp/mcr/mrc"); return;
        case 2:
            seq.add(c | 0x0d000000 | (word() & 0xf00ff) | (below(14) << 8) | (11u << 16), "ldc/stc");
            return;
        case 3: seq.add(c | 0x07f000f0 | (word() & 0xfff00) | (word() & 15), "undefined"); return;
        default: seq.add(c | (chance(50) ? 0xd0 : 0xf0) | (word() & 0x01eff00f), "ldrd/strd (ARMv5)"); return;
        }
    }
    case 18: { // an abort: a jump nowhere or a load from nowhere
        if (chance(50)) {
            seq.add(0xe3a00302, "mov r0, #0x08000000");
            seq.add(0xe12fff10, "bx r0");
        } else {
            seq.add(0xe3a00302 | (1u << 12), "mov r1, #0x08000000");
            seq.add(c | 0x05910000 | (arm_dest() << 12) | below(0x100), "ldr rd, [r1, #imm]");
        }
        return;
    }
    default: { // a flag-setting compare to make later conditions interesting
        seq.add(0xe1500000 | (below(10) << 16) | below(10), "cmp rn, rm");
        return;
    }
    }
}

Sequence Generator::thumb_sequence()
{
    Sequence seq;
    seq.thumb = true;
    unsigned items = 1 + below(max_items_);
    for (unsigned i = 0; i < items; ++i) {
        seq.start_item();
        thumb_item(seq);
    }
    seq.finish(0xe7ff);
    return seq;
}

void Generator::thumb_item(Sequence& seq)
{
    auto lo_dest = [&] { return below(5); };
    auto lo_any = [&] { return below(8); };
    auto base = [&] { return 6 + below(2); };
    switch (below(22)) {
    case 0:
    case 1: {
        unsigned op = below(3);
        seq.add((op << 11) | (below(32) << 6) | (lo_any() << 3) | lo_dest(), "shift by immediate");
        return;
    }
    case 2:
        seq.add(0x1800 | (below(4) << 9) | (lo_any() << 6) | (lo_any() << 3) | lo_dest(), "add/sub");
        return;
    case 3:
        seq.add(0x2000 | (below(4) << 11) | (lo_dest() << 8) | below(256), "mov/cmp/add/sub #imm");
        return;
    case 4:
    case 5:
    case 6: {
        unsigned op = below(16), rs = lo_any(), rd = lo_dest();
        if (op == 13 && rs == rd)
            rs = rd + 1;
        seq.add(0x4000 | (op << 6) | (rs << 3) | rd, "alu op " + std::to_string(op));
        return;
    }
    case 7: { // hi-register add, compare, move
        unsigned op = below(3);
        unsigned rd = chance(50) ? lo_dest() : 8 + below(5);
        unsigned rs = chance(60) ? 8 + below(8) : lo_any();
        if (rd < 8 && rs < 8)
            rs = 8 + below(5);
        if (op == 1 && rs == 15)
            rs = 12; // compare with PC reads the pipeline
        seq.add(0x4400 | (op << 8) | ((rd & 8) << 4) | (rs << 3) | (rd & 7),
            "hi-register op " + std::to_string(op));
        return;
    }
    case 8: // BX to the instruction after, staying in Thumb
        seq.add(0x4678, "mov r0, pc");
        seq.add(0x3003, "add r0, #3");
        seq.add(0x4700, "bx r0");
        return;
    case 9: seq.add(0x4800 | (lo_dest() << 8) | below(256), "ldr rd, [pc, #imm]"); return;
    case 10:
    case 11: { // register offset
        unsigned op = below(8);
        bool load = op >= 3 && op != 1 ? true : op == 3;
        unsigned rd = (op == 0 || op == 1 || op == 2) ? lo_any() : lo_dest();
        (void)load;
        seq.add(
            0x5000 | (op << 9) | (5u << 6) | (base() << 3) | rd, "register offset op " + std::to_string(op));
        return;
    }
    case 12:
    case 13: { // immediate offset, words kept aligned, halfwords too
        unsigned kind = below(3); // word, byte, halfword
        bool load = chance(50);
        unsigned rd = load ? lo_dest() : lo_any();
        unsigned offset = below(32);
        std::uint32_t top = kind == 0 ? 0x6000 : kind == 1 ? 0x7000 : 0x8000;
        seq.add(top | (load ? 0x800 : 0) | (offset << 6) | (base() << 3) | rd,
            std::string(load ? "ldr" : "str")
                + (kind == 1        ? "b"
                        : kind == 2 ? "h"
                                    : "")
                + " immediate");
        return;
    }
    case 14: {
        bool load = chance(50);
        seq.add(
            0x9000 | (load ? 0x800 : 0) | ((load ? lo_dest() : lo_any()) << 8) | below(256), "sp-relative");
        return;
    }
    case 15:
        if (chance(50))
            seq.add(0xa000 | (chance(50) ? 0x800 : 0) | (lo_dest() << 8) | below(256), "add rd, pc/sp, #imm");
        else
            seq.add(0xb000 | (chance(50) ? 0x80 : 0) | below(32), "add sp, #imm");
        return;
    case 16:
        if (chance(50)) {
            std::uint32_t list = (word() & 0xff) | (chance(50) ? 0x100 : 0);
            seq.add(0xb400 | (list ? list : 1), "push");
        } else {
            std::uint32_t list = word() & 0x1f;
            seq.add(0xbc00 | (list ? list : 1), "pop");
        }
        return;
    case 17: {
        bool load = chance(50);
        unsigned rb = base();
        std::uint32_t list = (word() & (load ? 0x1f : 0xff)) & ~(1u << rb);
        seq.add(0xc000 | (load ? 0x800 : 0) | (rb << 8) | (list ? list : 1), load ? "ldmia" : "stmia");
        return;
    }
    case 18: { // forward branches
        unsigned kind = below(3);
        if (kind == 2) {
            seq.add(0xf000, "bl (high)");
            seq.add(0, "bl (low)");
            seq.branch(below(4),
                [](std::int32_t offset) { return 0xf800u | static_cast<std::uint32_t>(offset + 1); });
            return;
        }
        seq.add(0, kind ? "b forward" : "b<cond> forward");
        std::uint32_t c = below(14);
        seq.branch(below(4), [kind, c](std::int32_t offset) {
            return kind ? 0xe000u | (static_cast<std::uint32_t>(offset) & 0x7ff)
                        : 0xd000u | (c << 8) | (static_cast<std::uint32_t>(offset) & 0xff);
        });
        return;
    }
    case 19: // exceptions
        switch (below(4)) {
        case 0: seq.add(0xdf00 | below(256), "swi"); return;
        case 1: seq.add(0xde00 | below(256), "undefined (b<al>)"); return;
        case 2: seq.add(0xe800 | below(0x800), "undefined (ARMv5 blx)"); return;
        default:
            seq.add(0x2101, "mov r1, #1");
            seq.add(0x06c9, "lsl r1, r1, #27");
            seq.add(0x6808 | (lo_dest() & ~1u), "ldr rd, [r1]: an abort");
            return;
        }
    default: seq.add(0x4280 | (lo_any() << 3) | lo_any(), "cmp rn, rm"); return;
    }
}

// Runs `count` sequences of one instruction set on both cores; the first mismatch fails
// the test with its listing.
void compare_cores(bool thumb, std::uint32_t seed, unsigned count)
{
    const char* items = std::getenv("CPU_DIFFERENTIAL_ITEMS");
    Generator gen(seed, items ? static_cast<unsigned>(std::strtoul(items, nullptr, 0)) : 12);
    std::unique_ptr<Machine> ours, reference;
    std::vector<std::uint8_t> data(DATA_SIZE);
    for (auto& b : data)
        b = static_cast<std::uint8_t>(gen.word());
    unsigned exceptions = 0, mode_changes = 0;
    for (unsigned i = 0; i < count; ++i) {
        // The reference caches translated code: a fresh pair for each round of slots.
        if (i % SLOTS == 0) {
            ours = std::make_unique<Machine>(false);
            reference = std::make_unique<Machine>(true);
        }
        State start = gen.initial_state(thumb);
        Sequence seq = thumb ? gen.thumb_sequence() : gen.arm_sequence(start.cpsr & 0x1f, start.spsr);
        const std::uint32_t address = SLOT_BASE + (i % SLOTS) * SLOT_SIZE;
        const std::uint32_t end = address + static_cast<std::uint32_t>(seq.code.size()) * (thumb ? 2 : 4);
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t w : seq.code) {
            for (unsigned k = 0; k < (thumb ? 2u : 4u); ++k)
                bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
        }
        CpuStop stops[2];
        std::uint64_t counts[2] = { 0, 0 };
        std::uint32_t vectors[2] = { 0, 0 };
        State after[2];
        std::vector<std::uint8_t> memory[2], helpers[2];
        Machine* machines[2] = { ours.get(), reference.get() };
        for (int k = 0; k < 2; ++k) {
            Machine& m = *machines[k];
            m.cpu->write_memory(address, bytes.data(), bytes.size());
            load_state(m, start, data);
            const std::uint64_t before = m.cpu->instructions();
            stops[k] = m.run_from(address, end);
            counts[k] = m.cpu->instructions() - before;
            if (stops[k] == CpuStop::EXCEPTION) {
                if (const auto pending = m.cpu->pending_exception())
                    vectors[k] = pending->vector();
                m.cpu->enter_pending_exception();
            }
            helpers[k] = m.helper_bytes();
            m.write_helpers();
            after[k] = capture(m);
            memory[k].resize(DATA_SIZE);
            m.cpu->read_memory(DATA_BASE, memory[k].data(), DATA_SIZE);
        }
        std::string diff = differences(after[0], after[1]);
        if (stops[0] != stops[1])
            diff += " run ended " + std::to_string(static_cast<int>(stops[0])) + " vs "
                + std::to_string(static_cast<int>(stops[1])) + "\n";
        if (counts[0] != counts[1])
            diff += " instructions " + std::to_string(counts[0]) + " vs " + std::to_string(counts[1]) + "\n";
        if (helpers[0] != helpers[1])
            diff += " the helpers' memory differs after the sequence\n";
        if (vectors[0] != vectors[1])
            diff += " exception vector " + hex(vectors[0]) + " vs " + hex(vectors[1]) + "\n";
        for (std::uint32_t at = 0; at < DATA_SIZE; ++at) {
            if (memory[0][at] != memory[1][at]) {
                diff += " memory at " + hex(DATA_BASE + at) + ": " + std::to_string(memory[0][at]) + " vs "
                    + std::to_string(memory[1][at]) + "\n";
                break;
            }
        }
        if (!diff.empty()) {
            FAIL() << (thumb ? "Thumb" : "ARM") << " sequence " << i << " (seed " << seed << ") from cpsr "
                   << hex(start.cpsr) << " differs, ours vs reference:\n"
                   << diff << seq.listing(address);
        }
        exceptions += stops[0] == CpuStop::EXCEPTION;
        mode_changes += (after[0].cpsr & 0x1f) != (start.cpsr & 0x1f);
    }
    // The generator reached what it is meant to exercise.
    EXPECT_GT(exceptions, count / 50);
    if (!thumb) {
        EXPECT_GT(mode_changes, count / 50);
    }
}

std::uint32_t seed_from_environment()
{
    const char* text = std::getenv("CPU_DIFFERENTIAL_SEED");
    if (!text)
        return 20261222;
    if (std::string(text) == "random") {
        std::uint32_t seed = std::random_device {}();
        std::printf("CPU_DIFFERENTIAL_SEED=%u\n", seed);
        return seed;
    }
    return static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0));
}

unsigned sequences_from_environment()
{
    const char* text = std::getenv("CPU_DIFFERENTIAL_SEQUENCES");
    return text ? static_cast<unsigned>(std::strtoul(text, nullptr, 0)) : 3000;
}

TEST(CpuDifferential, ArmSequencesMatchTheReference)
{
    compare_cores(false, seed_from_environment(), sequences_from_environment());
}

TEST(CpuDifferential, ThumbSequencesMatchTheReference)
{
    compare_cores(true, seed_from_environment() + 1, sequences_from_environment());
}

} // namespace
