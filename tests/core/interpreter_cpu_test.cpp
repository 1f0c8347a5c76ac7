// What our core promises the board beyond executing instructions (the differential test
// checks those): interrupts taken right after the instruction that unmasks them, written
// code taking effect, per-page write versions, device accesses stamped with their
// instruction's time and PC, and accesses to nowhere as aborts with a report.
#include <gtest/gtest.h>

#include <tuple>
#include <utility>
#include <vector>

#include "board/bus/bus.h"
#include "board/bus/device.h"
#include "board/bus/trace.h"
#include "board/core/arm/interpreter_cpu.h"
#include "fake_services.h"

namespace {

using board::Cpu;
using board::CpuStop;
using board::Cycles;

constexpr std::uint32_t CODE = 0x100, RAM = 0x0c000000, STACK = RAM + 0x8000;
constexpr std::uint32_t PROBE = 0x01d00000, NOWHERE = 0x08000000;

// One register that records when, and by which instruction, it was read or written.
class ProbeDevice : public board::Device {
public:
    struct Access {
        Cycles when;
        std::uint32_t pc;
        bool write;
    };
    ProbeDevice(board::Services& services, const Cpu*& cpu)
        : Device(services, "probe", PROBE, 0x10)
        , cpu_(cpu)
    {
    }
    const char* register_name(std::uint32_t offset) const override { return offset == 0 ? "PROBE" : nullptr; }
    std::uint32_t read(std::uint32_t, unsigned) override
    {
        accesses.push_back({ services().scheduler().now(), cpu_->access_pc(), false });
        return 0x1234;
    }
    void write(std::uint32_t, unsigned, std::uint32_t) override
    {
        accesses.push_back({ services().scheduler().now(), cpu_->access_pc(), true });
    }
    void reset() override { accesses.clear(); }
    void save_state(board::StateWriter&) const override { }
    void load_state(board::StateReader&) override { }
    std::vector<Access> accesses;

private:
    const Cpu*& cpu_;
};

// A core with the probe, 64 KB of code memory at 0 and 64 KB of RAM.
struct Machine {
    Machine()
    {
        bus.attach(probe);
        cpu.map_ram(0, 0x10000);
        cpu.map_ram(RAM, 0x10000);
        cpu.map_mmio(0x01c00000, 0x00400000);
        cpu.set_cpsr(0xd3);
        cpu.set_reg(13, STACK);
    }
    test::FakeServices services;
    board::Trace trace;
    board::Bus bus { services, trace, [this] { return cpu.access_pc(); } };
    board::InterpreterCpu cpu { services.scheduler(), bus };
    const Cpu* probe_cpu = &cpu;
    ProbeDevice probe { services, probe_cpu };
};

class InterpreterCpu : public ::testing::Test {
protected:
    void place(std::uint32_t address, const std::vector<std::uint32_t>& code)
    {
        ASSERT_TRUE(cpu_.write_memory(address, code.data(), code.size() * 4));
    }
    void write_word(std::uint32_t address, std::uint32_t value) { place(address, { value }); }
    CpuStop run_from(std::uint32_t pc, std::uint32_t until_pc)
    {
        cpu_.set_reg(15, pc);
        cpu_.set_call_return(until_pc);
        return cpu_.run(services_.scheduler().now() + 100000);
    }

    Machine machine_;
    test::FakeServices& services_ = machine_.services;
    board::InterpreterCpu& cpu_ = machine_.cpu;
    ProbeDevice& probe_ = machine_.probe;
};

constexpr std::uint32_t MOV_R1_1 = 0xe3a01001, LOOP = 0xeafffffe; // b .

// An asserted line that an instruction unmasks ends the run right after it; one that
// stays masked does not.
TEST_F(InterpreterCpu, RunEndsAfterTheInstructionThatUnmasksAnAssertedLine)
{
    struct Case {
        const char* what;
        bool irq, fiq;
        bool from_irq_handler; // entered through enter_exception from SVC with I and F clear
        std::uint32_t instruction;
        CpuStop stop;
        std::uint32_t pc_after;
    };
    const Case cases[] = {
        { "msr cpsr_c, #0x53 with IRQ", true, false, false, 0xe321f053, CpuStop::STOP_REQUESTED, CODE + 4 },
        { "msr cpsr_c, #0x93 with FIQ", false, true, false, 0xe321f093, CpuStop::STOP_REQUESTED, CODE + 4 },
        { "msr cpsr_c, #0x93 with IRQ", true, false, false, 0xe321f093, CpuStop::LIMIT, CODE + 8 },
        { "subs pc, lr, #4", true, false, true, 0xe25ef004, CpuStop::STOP_REQUESTED, 0x200 },
        { "ldmfd sp!, {pc}^", true, false, true, 0xe8fd8000, CpuStop::STOP_REQUESTED, 0x200 },
    };
    for (const Case& c : cases) {
        place(CODE, { c.instruction, MOV_R1_1, LOOP });
        place(0x200, { LOOP });
        cpu_.set_reg(1, 0);
        cpu_.set_reg(15, CODE);
        if (c.from_irq_handler) {
            cpu_.set_cpsr(0x13);
            cpu_.enter_exception(board::ExceptionKind::IRQ, CODE, 0x204);
            cpu_.set_reg(13, STACK - 4);
            write_word(STACK - 4, 0x200);
        } else {
            cpu_.set_cpsr(0xd3);
        }
        cpu_.set_interrupt_lines(c.irq, c.fiq);
        const std::uint64_t before = cpu_.instructions();
        EXPECT_EQ(cpu_.run(services_.scheduler().now() + 10000), c.stop) << c.what;
        if (c.stop == CpuStop::STOP_REQUESTED) {
            EXPECT_EQ(cpu_.instructions() - before, 1u) << c.what;
            EXPECT_EQ(cpu_.reg(15), c.pc_after) << c.what;
        } else {
            EXPECT_EQ(cpu_.reg(1), 1u) << c.what << ": ran on";
        }
        cpu_.set_interrupt_lines(false, false);
    }
}

TEST_F(InterpreterCpu, RunWithAnAlreadyDeliverableLineEndsAtOnce)
{
    place(CODE, { MOV_R1_1, LOOP });
    cpu_.set_reg(1, 0);
    cpu_.set_cpsr(0x53);
    cpu_.set_interrupt_lines(true, false);
    EXPECT_EQ(run_from(CODE, 0xffff), CpuStop::STOP_REQUESTED);
    EXPECT_EQ(cpu_.instructions(), 0u);
    EXPECT_EQ(cpu_.reg(15), CODE);
}

// Code written after it was decoded runs as written: by a debugger or loader between runs,
// and by a store of the core itself.
TEST_F(InterpreterCpu, WrittenCodeTakesEffect)
{
    const std::uint32_t mov_r2 = 0xe3a02000; // mov r2, #imm
    place(CODE, { mov_r2 | 1, LOOP });
    run_from(CODE, CODE + 4);
    EXPECT_EQ(cpu_.reg(2), 1u);

    write_word(CODE, mov_r2 | 5);
    run_from(CODE, CODE + 4);
    EXPECT_EQ(cpu_.reg(2), 5u) << "written by write_memory";

    // str r1, [r3]; b CODE
    place(0x400, { 0xe5831000, 0xea000000 | ((CODE - 0x404 - 8) / 4 & 0xffffff) });
    cpu_.set_reg(1, mov_r2 | 9);
    cpu_.set_reg(3, CODE);
    run_from(0x400, CODE + 4);
    EXPECT_EQ(cpu_.reg(2), 9u) << "written by the core";
}

// The version of a range changes with every write into one of its pages, by the core or
// through write_memory, and only then.
TEST_F(InterpreterCpu, WrittenVersionChangesOnlyWhenItsPagesAreWritten)
{
    const std::uint32_t frame = RAM + 0x4000, frame_size = 0x2000;
    const std::uint64_t first = cpu_.written_version(frame, frame_size);
    EXPECT_EQ(cpu_.written_version(frame, frame_size), first) << "nothing written";

    place(CODE, { 0xe5831000, LOOP }); // str r1, [r3]
    cpu_.set_reg(3, frame + frame_size);
    run_from(CODE, CODE + 4);
    EXPECT_EQ(cpu_.written_version(frame, frame_size), first) << "a store just past the range";

    cpu_.set_reg(3, frame + frame_size - 4);
    run_from(CODE, CODE + 4);
    const std::uint64_t stored = cpu_.written_version(frame, frame_size);
    EXPECT_NE(stored, first) << "a store by the core into the last page";

    write_word(frame + 0x10, 1);
    EXPECT_NE(cpu_.written_version(frame, frame_size), stored) << "a write through write_memory";
}

// A device access sees the time and PC of its own instruction: three instructions in, the
// clock has gone on by three instruction times.
TEST_F(InterpreterCpu, DeviceAccessesSeeTheirInstructionsTimeAndPc)
{
    // mov r0, #PROBE; mov r1, r1; ldr r2, [r0]; str r2, [r0]
    place(CODE, { 0xe3a0061d, 0xe1a01001, 0xe5902000, 0xe5802000, LOOP });
    const Cycles start = services_.scheduler().now();
    run_from(CODE, CODE + 16);
    auto after = [&](std::uint64_t instructions) {
        return start + instructions * board::INSTRUCTION_TIME_NUMERATOR / board::INSTRUCTION_TIME_DENOMINATOR;
    };
    ASSERT_EQ(probe_.accesses.size(), 2u);
    EXPECT_EQ(probe_.accesses[0].when, after(2));
    EXPECT_EQ(probe_.accesses[0].pc, CODE + 8);
    EXPECT_FALSE(probe_.accesses[0].write);
    EXPECT_EQ(probe_.accesses[1].when, after(3));
    EXPECT_EQ(probe_.accesses[1].pc, CODE + 12);
    EXPECT_EQ(cpu_.reg(2), 0x1234u);
}

// Runs end at the first instruction that would start at or after their limit, and the
// clock stays exact per instruction across device accesses and runs, with a debugger
// watching every instruction or without.
TEST_F(InterpreterCpu, RunsEndAtTheirLimitWithEveryAccessAtItsInstructionsTime)
{
    struct NoteNothing : board::FlowObserver {
        void instruction(std::uint32_t) override { }
    } observer;
    // mov r0, #PROBE; mov r3, #5; loop: ldr r2, [r0]; subs r3, r3, #1; bne loop;
    // str r2, [r0]; b .
    place(CODE, { 0xe3a0061d, 0xe3a03005, 0xe5902000, 0xe2533001, 0x1afffffc, 0xe5802000, LOOP });
    // The time at which the core's nth instruction starts.
    const Cycles start = services_.scheduler().now();
    std::uint64_t first = 0;
    auto time_of = [&](std::uint64_t instruction) {
        return start
            + (first + instruction) * board::INSTRUCTION_TIME_NUMERATOR / board::INSTRUCTION_TIME_DENOMINATOR;
    };
    cpu_.set_idle_skip(false); // every pass of the polling loop runs
    for (bool observed : { false, true }) {
        SCOPED_TRACE(observed ? "observed" : "not observed");
        cpu_.set_flow_observer(observed ? &observer : nullptr);
        first = cpu_.instructions();
        ASSERT_EQ(services_.scheduler().now(), time_of(0));
        cpu_.set_reg(15, CODE);
        cpu_.set_call_return(std::nullopt);
        EXPECT_EQ(cpu_.run(time_of(10)), CpuStop::LIMIT);
        EXPECT_EQ(cpu_.instructions() - first, 10u);
        EXPECT_EQ(services_.scheduler().now(), time_of(10));
        cpu_.set_call_return(CODE + 24);
        EXPECT_EQ(cpu_.run(time_of(1000)), CpuStop::CALL_RETURNED);
        EXPECT_EQ(cpu_.instructions() - first, 18u);
        EXPECT_EQ(services_.scheduler().now(), time_of(18));
        ASSERT_EQ(probe_.accesses.size(), 6u);
        for (unsigned k = 0; k < 6; ++k) {
            EXPECT_EQ(probe_.accesses[k].when, time_of(2 + 3 * k)) << "access " << k;
            EXPECT_EQ(probe_.accesses[k].pc, k < 5 ? CODE + 8 : CODE + 20) << "access " << k;
        }
        probe_.accesses.clear();
    }
}

// Accesses find memory and device windows wherever they lie: a second region in a 16 MB
// block, a region that crosses into the next block, a window smaller than 1 MB; and the
// gaps around them abort.
TEST_F(InterpreterCpu, AccessesFindMemoryAndWindowsSharingABlock)
{
    cpu_.map_ram(0x0c800000, 0x1000); // beside RAM in its block
    cpu_.map_ram(0x0eff0000, 0x20000); // into the next block
    cpu_.map_mmio(0x02000000, 0x1000); // no device there: accesses are reported, not aborted
    struct Case {
        const char* what;
        std::uint32_t address;
        bool memory, aborts;
    };
    const Case cases[] = {
        { "second region of a block", 0x0c800ff0, true, false },
        { "crossing region, first block", 0x0eff0000, true, false },
        { "crossing region, second block", 0x0f00fff0, true, false },
        { "between a block's regions", 0x0c400000, false, true },
        { "in a small window", 0x02000ff0, false, false },
        { "past a small window", 0x02001000, false, true },
    };
    // ldr r2, [r1]; str r2, [r1, #4]; b .
    place(CODE, { 0xe5912000, 0xe5812004, LOOP });
    std::uint32_t value = 0x5a5a0000;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(cpu_.write_memory(c.address, &++value, 4), c.memory);
        cpu_.set_cpsr(0xd3);
        cpu_.set_reg(1, c.address);
        const CpuStop stop = run_from(CODE, CODE + 8);
        if (c.aborts) {
            EXPECT_EQ(stop, CpuStop::EXCEPTION);
            const auto pending = cpu_.pending_exception();
            EXPECT_TRUE(pending && pending->kind == board::ExceptionKind::DATA_ABORT) << "a data abort";
            continue;
        }
        EXPECT_EQ(stop, CpuStop::CALL_RETURNED);
        std::uint32_t copied = 0;
        EXPECT_EQ(cpu_.read_memory(c.address + 4, &copied, 4), c.memory);
        if (c.memory) {
            EXPECT_EQ(copied, value) << "loaded and stored by the core";
        }
    }
}

// A load from where nothing is is a data abort, a jump there a prefetch abort; the bus
// reports the access.
TEST_F(InterpreterCpu, AccessToNowhereAbortsAndIsReported)
{
    struct Case {
        const char* what;
        std::uint32_t instruction;
        std::uint32_t vector, link;
    };
    const Case cases[] = {
        { "ldr r2, [r0]", 0xe5902000, 0x10, CODE + 8 },
        { "bx r0", 0xe12fff10, 0x0c, NOWHERE + 4 },
    };
    for (const Case& c : cases) {
        services_.reports.clear();
        place(CODE, { c.instruction, LOOP });
        cpu_.set_cpsr(0xd3);
        cpu_.set_reg(0, NOWHERE);
        ASSERT_EQ(run_from(CODE, CODE + 4), CpuStop::EXCEPTION) << c.what;
        ASSERT_TRUE(cpu_.pending_exception()) << c.what;
        EXPECT_EQ(cpu_.pending_exception()->vector(), c.vector) << c.what;
        cpu_.enter_pending_exception();
        EXPECT_EQ(cpu_.reg(15), c.vector) << c.what;
        EXPECT_EQ(cpu_.reg(14), c.link) << c.what;
        EXPECT_EQ(cpu_.cpsr() & 0x1f, 0x17u) << c.what;
        EXPECT_TRUE(services_.reported("0x08000000")) << c.what;
    }
}

// LDM and STM with the base in the list, and with an empty list, as the ARM7TDMI does them:
// STM stores the old base when the base is the lowest register in the list and the
// written-back one otherwise; LDM with write-back leaves the loaded value in the base; an
// empty list transfers PC alone and moves the base by 0x40. Thumb's STMIA, LDMIA, PUSH
// and POP alike.
TEST_F(InterpreterCpu, BlockTransfersWithTheBaseInTheListOrAnEmptyList)
{
    constexpr std::uint32_t R = RAM + 0x1000, JUMPED = 0x200;
    auto pattern = [](std::uint32_t address) { return 0x5a000000u | (address & 0xffffff); };
    struct Word {
        std::uint32_t address, value;
    };
    enum Pc {
        KEPT, // the run goes on to the next instruction
        STORED, // as KEPT, and PC stored at the lowest address (Thumb: its value unchecked)
        LOADED, // from the word at R, which holds JUMPED
    };
    struct Case {
        const char* what;
        bool thumb;
        std::uint32_t instruction;
        unsigned base;
        std::uint32_t base_value;
        std::vector<Word> stored; // words that must hold these values afterwards
        std::vector<std::pair<int, std::uint32_t>> registers; // the base among them
        Pc pc;
    };
    const Case cases[] = {
        { "stmia r1!, {r1, r2}: the base first", false, 0xe8a10006, 1, R, { { R, R }, { R + 4, 0x22 } },
            { { 1, R + 8 } }, KEPT },
        { "stmia r2!, {r1, r2}: the base second", false, 0xe8a20006, 2, R, { { R, 0x11 }, { R + 4, R + 8 } },
            { { 2, R + 8 } }, KEPT },
        { "stmdb r2!, {r1, r2, r3}: the base in the middle", false, 0xe922000e, 2, R,
            { { R - 12, 0x11 }, { R - 8, R - 12 }, { R - 4, 0x33 } }, { { 2, R - 12 } }, KEPT },
        { "stmib r3!, {r3, r4}: the base first, pre-indexed", false, 0xe9a30018, 3, R,
            { { R + 4, R }, { R + 8, 0x44 } }, { { 3, R + 8 } }, KEPT },
        { "ldmia r1!, {r0, r1}", false, 0xe8b10003, 1, R, {}, { { 0, pattern(R) }, { 1, pattern(R + 4) } },
            KEPT },
        { "ldmdb r2!, {r2, r3}", false, 0xe932000c, 2, R, {},
            { { 2, pattern(R - 8) }, { 3, pattern(R - 4) } }, KEPT },
        { "stmia r1!, {}", false, 0xe8a10000, 1, R, { { R, CODE + 12 }, { R + 4, pattern(R + 4) } },
            { { 1, R + 0x40 } }, KEPT },
        { "stmdb r1!, {}", false, 0xe9210000, 1, R, { { R - 0x40, CODE + 12 }, { R - 4, pattern(R - 4) } },
            { { 1, R - 0x40 } }, KEPT },
        { "stmia r1, {}: no write-back", false, 0xe8810000, 1, R, { { R, CODE + 12 } }, { { 1, R } }, KEPT },
        { "ldmia r1!, {}", false, 0xe8b10000, 1, R, {}, { { 1, R + 0x40 } }, LOADED },
        { "thumb stmia r1!, {r1, r2}: the base first", true, 0xc106, 1, R, { { R, R }, { R + 4, 0x22 } },
            { { 1, R + 8 } }, KEPT },
        { "thumb stmia r2!, {r1, r2}: the base second", true, 0xc206, 2, R, { { R, 0x11 }, { R + 4, R + 8 } },
            { { 2, R + 8 } }, KEPT },
        { "thumb ldmia r1!, {r0, r1}", true, 0xc903, 1, R, {}, { { 0, pattern(R) }, { 1, pattern(R + 4) } },
            KEPT },
        { "thumb stmia r1!, {}", true, 0xc100, 1, R, { { R + 4, pattern(R + 4) } }, { { 1, R + 0x40 } },
            STORED },
        { "thumb ldmia r1!, {}", true, 0xc900, 1, R, {}, { { 1, R + 0x40 } }, LOADED },
        { "thumb push {}", true, 0xb400, 13, R + 0x40, { { R + 4, pattern(R + 4) } }, { { 13, R } }, STORED },
        { "thumb pop {}", true, 0xbc00, 13, R, {}, { { 13, R + 0x40 } }, LOADED },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (std::uint32_t a = R - 0x80; a < R + 0x80; a += 4)
            write_word(a, pattern(a));
        write_word(R, c.pc == LOADED ? JUMPED : pattern(R));
        if (c.thumb) {
            place(CODE, { c.instruction | 0xe7fe0000u }); // then b .
            cpu_.set_cpsr(0xf3);
        } else {
            place(CODE, { c.instruction, LOOP });
            cpu_.set_cpsr(0xd3);
        }
        for (int n = 0; n < 8; ++n)
            cpu_.set_reg(n, 0x11u * static_cast<std::uint32_t>(n));
        cpu_.set_reg(static_cast<int>(c.base), c.base_value);
        const std::uint32_t end = c.pc == LOADED ? JUMPED : CODE + (c.thumb ? 2 : 4);
        EXPECT_EQ(run_from(CODE, end), CpuStop::CALL_RETURNED);
        EXPECT_EQ(cpu_.reg(15), end);
        EXPECT_EQ((cpu_.cpsr() >> 5) & 1, c.thumb ? 1u : 0u) << "the state is kept";
        for (auto [n, value] : c.registers)
            EXPECT_EQ(cpu_.reg(n), value) << "r" << n;
        for (const Word& w : c.stored) {
            std::uint32_t value = 0;
            cpu_.read_memory(w.address, &value, 4);
            EXPECT_EQ(value, w.value) << "at " << std::hex << w.address;
        }
        if (c.pc == STORED) {
            std::uint32_t value = 0;
            const std::uint32_t pc_word = c.base == 13 ? R : c.base_value;
            cpu_.read_memory(pc_word, &value, 4);
            EXPECT_NE(value, pattern(pc_word)) << "PC stored at the lowest address";
        }
    }
}

// An exception return into Thumb code at an address ending in 2: CPSR comes back from
// SPSR first, so PC is taken in the Thumb state and mode the return goes to.
TEST_F(InterpreterCpu, ExceptionReturnsIntoThumbCode)
{
    constexpr std::uint32_t TARGET = 0x202;
    struct Case {
        const char* what;
        std::uint32_t instruction;
        std::uint32_t spsr; // the CPSR returned to, Thumb
        std::uint32_t link, stacked;
    };
    const Case cases[] = {
        { "movs pc, lr into SVC", 0xe1b0f00e, 0x33, TARGET, 0 },
        { "subs pc, lr, #4 into system", 0xe25ef004, 0x3f, TARGET + 4, 0 },
        { "ldmfd sp!, {pc}^ into user", 0xe8fd8000, 0x30, 0, TARGET },
        { "movs pc, lr into user with flags", 0xe1b0f00e, 0xa0000030, TARGET, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(CODE, { c.instruction, LOOP });
        place(0x200, { 0xe7fee7fe }); // b . at 0x200 and at 0x202
        cpu_.set_cpsr(c.spsr);
        cpu_.enter_exception(board::ExceptionKind::IRQ, CODE, c.link);
        cpu_.set_reg(13, STACK - 4);
        write_word(STACK - 4, c.stacked);
        ASSERT_EQ(cpu_.cpsr() & 0x3f, 0x12u) << "in IRQ mode, ARM state";
        cpu_.set_call_return(TARGET);
        EXPECT_EQ(cpu_.run(services_.scheduler().now() + 10000), CpuStop::CALL_RETURNED);
        EXPECT_EQ(cpu_.reg(15), TARGET);
        EXPECT_EQ(cpu_.cpsr(), c.spsr) << "T, mode and flags from SPSR";
    }
}

// The immediate operand's carry-out: with a rotation, bit 31 of the rotated value; with a
// rotation of 0, C as it was.
TEST_F(InterpreterCpu, ImmediateOperandsCarryOut)
{
    constexpr std::uint32_t C = 1u << 29;
    struct Case {
        const char* what;
        std::uint32_t instruction;
        bool carry_before, carry_after;
    };
    const Case cases[] = {
        { "movs r0, #5 keeps C set", 0xe3b00005, true, true },
        { "movs r0, #5 keeps C clear", 0xe3b00005, false, false },
        { "ands r0, r1, #0xff keeps C set", 0xe21100ff, true, true },
        { "tst r1, #0x80 keeps C set", 0xe3110080, true, true },
        { "movs r0, #0x80000000 sets C", 0xe3b00102, false, true },
        { "movs r0, #0x100 clears C", 0xe3b00c01, true, false },
        { "teq r1, #0xff000000 sets C", 0xe33104ff, false, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(CODE, { c.instruction, LOOP });
        cpu_.set_cpsr(0xd3 | (c.carry_before ? C : 0));
        cpu_.set_reg(1, 0x12345678);
        EXPECT_EQ(run_from(CODE, CODE + 4), CpuStop::CALL_RETURNED);
        EXPECT_EQ((cpu_.cpsr() & C) != 0, c.carry_after);
    }
}

} // namespace

// What a loop leaves: registers, flags, RAM, the clock and the device accesses.
struct LoopOutcome {
    std::vector<std::uint32_t> registers;
    std::vector<std::uint8_t> ram;
    std::uint64_t instructions = 0;
    Cycles now = 0;
    std::vector<std::tuple<Cycles, std::uint32_t, bool>> accesses;
    std::vector<Cycles> slice_ends; // where each run ended, at or just past its limit
};

struct LoopCase {
    const char* what;
    std::vector<std::uint32_t> code; // from CODE; for run_loop the loop's exit is its last word
    std::vector<std::pair<int, std::uint32_t>> registers;
};

// Runs the case from CODE to its last word in slices of a few thousand cycles, one
// instruction at a time (a flow observer, and no idle skipping) or not.
LoopOutcome run_loop(const LoopCase& c, bool one_at_a_time)
{
    struct NoteNothing : board::FlowObserver {
        void instruction(std::uint32_t) override { }
    } observer;
    Machine m;
    std::vector<std::uint8_t> pattern(0x10000);
    for (std::size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
    m.cpu.write_memory(RAM, pattern.data(), pattern.size());
    m.cpu.write_memory(CODE, c.code.data(), c.code.size() * 4);
    for (auto [n, value] : c.registers)
        m.cpu.set_reg(n, value);
    m.cpu.set_cpsr(0xd3 | 0x20000000); // C set: RRX and ADC see it
    m.cpu.set_flow_observer(one_at_a_time ? &observer : nullptr);
    m.cpu.set_idle_skip(!one_at_a_time);
    m.cpu.set_reg(15, CODE);
    m.cpu.set_call_return(CODE + 4 * static_cast<std::uint32_t>(c.code.size() - 1));
    CpuStop stop = CpuStop::LIMIT;
    LoopOutcome outcome;
    for (int slice = 0; slice < 100000 && stop == CpuStop::LIMIT; ++slice) {
        stop = m.cpu.run(m.services.scheduler().now() + 4999);
        outcome.slice_ends.push_back(m.services.scheduler().now());
    }
    EXPECT_EQ(stop, CpuStop::CALL_RETURNED);
    for (int n = 0; n < 15; ++n)
        outcome.registers.push_back(m.cpu.reg(n));
    outcome.registers.push_back(m.cpu.cpsr());
    outcome.ram.resize(0x10000);
    m.cpu.read_memory(RAM, outcome.ram.data(), outcome.ram.size());
    outcome.instructions = m.cpu.instructions();
    outcome.now = m.services.scheduler().now();
    for (const auto& a : m.probe.accesses)
        outcome.accesses.emplace_back(a.when, a.pc, a.write);
    return outcome;
}

// Loops long enough to run compiled once idle skipping has given up on them, and the
// delay's counting loop skipped in closed form, end exactly as they do one instruction at
// a time, whatever their steps and wherever a slice ends; and each slice ends where it
// does then, on the first instruction at or after its limit.
TEST(InterpreterCpuLoops, RunCompiledToTheSameEndAsOneInstructionAtATime)
{
    constexpr std::uint32_t B = 0xeafffffe; // b .: the exit
    const LoopCase cases[] = {
        { "a byte read-modify-write fill, nibble by nibble",
            { 0xe1a03801, 0xe1e02003, 0xe08e38a3, 0xe1a03803, 0xe7dc0823, 0xe2022801, 0xe2811001, 0xe1a02722,
                0xe1c02214, 0xe3510901, 0xe7cc2823, 0x1afffff3, B },
            { { 1, 0 }, { 4, 15 }, { 12, RAM + 0x4000 }, { 14, 0 } } },
        { "flags, conditions, RRX and a register shift",
            { 0xe2500001, 0x10811000, 0x202221e1, 0xe1b03062, 0xe0a44013, 0xe3500000, 0x1afffff8, B },
            { { 0, 5000 }, { 1, 3 }, { 2, 0x12345678 }, { 4, 0 } } },
        { "a word copy with post-indexed write-back", { 0xe4913004, 0xe4823004, 0xe2500001, 0xcafffffb, B },
            { { 0, 3000 }, { 1, RAM + 0x100 }, { 2, RAM + 0x8000 } } },
        { "unaligned word loads, rotated", { 0xe4913001, 0xe0844003, 0xe2500001, 0x1afffffb, B },
            { { 0, 6000 }, { 1, RAM + 0x201 }, { 4, 0 } } },
        { "a branch forward over a store on three passes in four",
            { 0xe2500001, 0xe3100003, 0x1a000000, 0xe4c10001, 0xe3500000, 0x1afffff9, B },
            { { 0, 5000 }, { 1, RAM + 0x9000 } } },
        { "a branch forward to the closing branch", { 0xe2500001, 0x0a000000, 0xe0822000, 0x1afffffb, B },
            { { 0, 7000 }, { 2, 0 } } },
        { "a device store on the last pass", { 0xe2500001, 0x05850000, 0x1afffffc, B },
            { { 0, 4000 }, { 5, PROBE } } },
        { "a store into the loop's own code page", { 0xe2500001, 0xe5860000, 0x1afffffc, B },
            { { 0, 4000 }, { 6, CODE + 0x40 } } },
        // mov r0, #0x5000; str r0, [r1]; then the delay's loop: ldr r0, [r1]; sub r0, r0, #1;
        // str r0, [r1]; ldr r0, [r1]; cmp r0, #0; bne
        { "the delay's counting loop",
            { 0xe3a00a05, 0xe5810000, 0xe5910000, 0xe2400001, 0xe5810000, 0xe5910000, 0xe3500000, 0x1afffff9,
                B },
            { { 1, RAM + 0x100 } } },
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        const LoopOutcome stepped = run_loop(c, true);
        const LoopOutcome run = run_loop(c, false);
        EXPECT_EQ(run.registers, stepped.registers);
        EXPECT_TRUE(run.ram == stepped.ram);
        EXPECT_EQ(run.instructions, stepped.instructions);
        EXPECT_EQ(run.now, stepped.now);
        EXPECT_EQ(run.accesses, stepped.accesses);
        EXPECT_EQ(run.slice_ends, stepped.slice_ends);
    }
}

// A pass that comes back with the same registers but has moved a counter in memory on is
// not steady, however the counter's bytes were stored: the first store to a byte holds
// what the pass found there. With idle skipping on or off the counter ends the same.
TEST(InterpreterCpuLoops, PassesThatChangeMemoryAreNotSkipped)
{
    constexpr std::uint32_t COUNTER = RAM + 0x100;
    const LoopCase cases[] = {
        // ldrb r0, [r1]; add r0, r0, #1; strb r0, [r1]; strb r0, [r1]; mov r0, #0; b head
        { "a byte counter stored twice",
            { 0xe5d10000, 0xe2800001, 0xe5c10000, 0xe5c10000, 0xe3a00000, 0xeafffff9 }, { { 1, COUNTER } } },
        // ldr r0, [r1]; add r0, r0, #1; str r2, [r1]; strh r0, [r1]; strh r0, [r1]; mov r0, #0; b head
        { "a halfword counter stored twice over a word",
            { 0xe5910000, 0xe2800001, 0xe5812000, 0xe1c100b0, 0xe1c100b0, 0xe3a00000, 0xeafffff8 },
            { { 1, COUNTER }, { 2, 0x55aa0000 } } },
    };
    for (const LoopCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::uint32_t counters[2] = {};
        std::uint64_t instructions = 0;
        for (bool skip : { true, false }) {
            Machine m;
            m.cpu.set_idle_skip(skip);
            m.cpu.write_memory(CODE, c.code.data(), c.code.size() * 4);
            for (auto [n, value] : c.registers)
                m.cpu.set_reg(n, value);
            m.cpu.set_reg(15, CODE);
            m.cpu.set_call_return(std::nullopt);
            for (int slice = 0; slice < 20; ++slice)
                m.cpu.run(m.services.scheduler().now() + 10000);
            m.cpu.read_memory(COUNTER, &counters[skip ? 0 : 1], 4);
            instructions = m.cpu.instructions();
        }
        EXPECT_EQ(counters[0], counters[1]);
        EXPECT_GT(instructions, 9000u) << "the loop ran";
    }
}

namespace {

// Under cycle timing, a run with no deadline (no limit, no event) goes on to the call's
// return, each instruction timed: mov, then 100 passes of subs and bne (taken 2S+1N, the
// last not 1S), every access one cycle; stepped or on the fast path alike.
TEST(InterpreterCpuCycleTiming, ARunWithoutADeadlineEndsAtTheCallsReturn)
{
    for (const bool stepped : { false, true }) {
        test::FakeServices services;
        board::Trace trace;
        board::AccessCosts costs;
        board::InterpreterCpu* core = nullptr;
        board::Bus bus { services, trace, [&] { return core->access_pc(); } };
        board::InterpreterCpu cpu { services.scheduler(), bus, &costs };
        core = &cpu;
        cpu.set_step_timing(stepped);
        cpu.map_ram(0, 0x10000);
        cpu.set_cpsr(0xd3);
        const std::vector<std::uint32_t> code = { 0xe3a00064, 0xe2500001, 0x1afffffd, LOOP }; // mov r0, #100
        ASSERT_TRUE(cpu.write_memory(CODE, code.data(), code.size() * 4));
        cpu.set_reg(15, CODE);
        cpu.set_call_return(CODE + 12);
        EXPECT_EQ(cpu.run(board::NEVER), CpuStop::CALL_RETURNED) << stepped;
        EXPECT_EQ(cpu.instructions(), 201u) << stepped;
        EXPECT_EQ(services.scheduler().now(), 1u + 100 + 99 * 3 + 1) << stepped;
    }
}

} // namespace
