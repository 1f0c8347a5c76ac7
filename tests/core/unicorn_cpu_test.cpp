// The Unicorn core on small programs in RAM, in ARM and in Thumb state, against our
// interpreter: a run counts the instructions the interpreter counts whether Unicorn times
// by block or by instruction (Thumb instructions are two bytes, a Thumb BL is two), and
// idle skipping takes only ARM code for a polling loop, so a Thumb loop runs every pass.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "board/bus/bus.h"
#include "board/bus/trace.h"
#include "board/core/cpu.h"
#include "board/core/instruction_clock.h"
#include "cores.h"
#include "fake_services.h"

namespace {

constexpr std::uint32_t BASE = 0x0c000000, RAM_SIZE = 0x10000;
constexpr std::uint32_t SVC_ARM = 0xd3, SVC_THUMB = 0xf3;

// Code as halfwords, in memory order: an ARM word is its low half, then its high half.
struct Code {
    std::vector<std::uint16_t> halves;

    Code& arm(std::uint32_t word)
    {
        halves.push_back(static_cast<std::uint16_t>(word));
        halves.push_back(static_cast<std::uint16_t>(word >> 16));
        return *this;
    }
    Code& thumb(std::uint16_t half)
    {
        halves.push_back(half);
        return *this;
    }
    std::uint32_t end() const { return BASE + 2 * static_cast<std::uint32_t>(halves.size()); }
};

// One core with a clock, a bus with no devices and RAM at BASE.
class Machine {
public:
    explicit Machine(test::CoreTiming timing)
        : cpu_(board::make_cpu(timing.core, services_.scheduler(), bus_, timing.exact))
    {
        cpu_->map_ram(BASE, RAM_SIZE);
    }

    void load(const Code& code, std::uint32_t cpsr)
    {
        ASSERT_TRUE(cpu_->write_memory(BASE, code.halves.data(), code.halves.size() * 2));
        cpu_->set_cpsr(cpsr);
        cpu_->set_reg(15, BASE);
    }
    board::Cycles now() { return services_.scheduler().now(); }
    board::Cpu& cpu() { return *cpu_; }

private:
    test::FakeServices services_;
    board::Trace trace_;
    board::Bus bus_ { services_, trace_, [this] { return cpu_->access_pc(); } };
    std::unique_ptr<board::Cpu> cpu_;
};

test::CoreTiming interpreter()
{
    return { board::CpuKind::INTERPRETER, true };
}

test::CoreTiming unicorn(bool exact)
{
    return { board::CpuKind::UNICORN, exact };
}

struct Ran {
    board::CpuStop stop;
    std::uint32_t pc;
    std::uint64_t instructions;
    board::Cycles cycles;
};

// Runs the code from BASE to its end (each program ends with a branch there, so that a
// block starts at the end for the run to stop).
Ran run_to_end(test::CoreTiming timing, const Code& code, std::uint32_t cpsr)
{
    Machine m(timing);
    m.load(code, cpsr);
    m.cpu().set_idle_skip(false);
    m.cpu().set_call_return(code.end());
    const board::CpuStop stop = m.cpu().run(m.now() + 1000 * board::CYCLES_PER_INSTRUCTION);
    return { stop, m.cpu().reg(15), m.cpu().instructions(), m.now() };
}

TEST(UnicornCpuCount, CountsTheInstructionsOfBlocksInEitherState)
{
    struct Case {
        const char* what;
        Code code;
        std::uint32_t cpsr;
        std::uint64_t instructions;
    };
    const Case cases[] = {
        { "ARM: mov, add, b", Code().arm(0xe3a00001).arm(0xe2800002).arm(0xeaffffff), SVC_ARM, 3 },
        { "Thumb: movs, movs, adds, b", Code().thumb(0x2001).thumb(0x2102).thumb(0x1842).thumb(0xe7ff),
            SVC_THUMB, 4 },
        { "Thumb, a block of three halfwords: movs, adds, b",
            Code().thumb(0x2001).thumb(0x3002).thumb(0xe7ff), SVC_THUMB, 3 },
        { "Thumb BL, two instructions: movs, bl", Code().thumb(0x2001).thumb(0xf000).thumb(0xf800), SVC_THUMB,
            3 },
        // add r0, pc, #1; bx r0 | movs, movs, bx pc, (nop not run) | mov, b
        { "ARM to Thumb and back",
            Code()
                .arm(0xe28f0001)
                .arm(0xe12fff10)
                .thumb(0x2105)
                .thumb(0x2206)
                .thumb(0x4778)
                .thumb(0x46c0)
                .arm(0xe3a03007)
                .arm(0xeaffffff),
            SVC_ARM, 7 },
        // msr spsr_c, #SVC_THUMB; add lr, pc, #4; movs pc, lr; (mov r0, r0 not run) | movs, movs, b
        { "ARM, exception return to Thumb",
            Code()
                .arm(0xe361f0f3)
                .arm(0xe28fe004)
                .arm(0xe1b0f00e)
                .arm(0xe1a00000)
                .thumb(0x2001)
                .thumb(0x2102)
                .thumb(0xe7ff),
            SVC_ARM, 6 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Ran ours = run_to_end(interpreter(), c.code, c.cpsr);
        ASSERT_EQ(ours.stop, board::CpuStop::CALL_RETURNED);
        ASSERT_EQ(ours.pc, c.code.end());
        EXPECT_EQ(ours.instructions, c.instructions);
        const Ran exact = run_to_end(unicorn(true), c.code, c.cpsr);
        const Ran by_block = run_to_end(unicorn(false), c.code, c.cpsr);
        for (const Ran& r : { exact, by_block }) {
            EXPECT_EQ(r.stop, board::CpuStop::CALL_RETURNED);
            EXPECT_EQ(r.pc, c.code.end());
        }
        EXPECT_EQ(exact.instructions, ours.instructions) << "timed by instruction";
        EXPECT_EQ(by_block.instructions, ours.instructions) << "timed by block";
        EXPECT_EQ(by_block.cycles, exact.cycles);
        EXPECT_EQ(exact.cycles, board::InstructionClock().advance(exact.instructions))
            << "the fixed timing's fractional clock, as on our interpreter";
    }
}

class UnicornIdleSkip : public ::testing::TestWithParam<test::CoreTiming> { };

constexpr std::uint16_t ADDS_R6_1 = 0x3601;

// A Thumb loop that counts its passes in r6 (adds r6, #1 in each pass), run from its first
// instruction to a time limit with idle skipping on: every pass must run, so r6 is the
// number of passes begun.
void expect_every_pass_runs(Machine& m, std::uint64_t per_pass, std::uint64_t counted_at)
{
    m.cpu().set_reg(6, 0);
    const std::uint64_t before = m.cpu().instructions();
    m.cpu().run(m.now() + 3000 * board::CYCLES_PER_INSTRUCTION);
    const std::uint64_t ran = m.cpu().instructions() - before;
    ASSERT_GT(ran, 1000u);
    EXPECT_EQ(m.cpu().reg(6), (ran + per_pass - 1 - counted_at) / per_pass)
        << "passes counted, of " << ran << " instructions";
}

// Bytes that run as a polling loop in ARM state and as another loop in Thumb state. In
// Thumb: 16 x (movs r0, #0; lsls r0, r0, #0); adds r6, #1; b BASE. The branch, 35
// halfwords back, reads in ARM as the top of ldrb r3, [sp, r1, lsl #12], and each pair
// before it as andeq r2, r0, r0; ARM state goes on with b BASE. Timing the Thumb loop by
// the ARM one found at the same address would skip passes without counting them.
TEST_P(UnicornIdleSkip, ThumbLoopAtTheAddressOfAnArmPollingLoopRunsEveryPass)
{
    Code code;
    for (int i = 0; i < 16; ++i)
        code.thumb(0x2000).thumb(0x0000);
    code.thumb(ADDS_R6_1).thumb(0xe7dd).arm(0xeaffffed);
    Machine m(GetParam());
    m.load(code, SVC_ARM); // Z clear: the ANDEQs do nothing
    const std::uint8_t nonzero = 1;
    const std::uint32_t polled = BASE + 0x100;
    ASSERT_TRUE(m.cpu().write_memory(polled, &nonzero, 1));
    m.cpu().set_reg(13, polled);
    m.cpu().set_reg(1, 0);
    m.cpu().run(m.now() + 3000 * board::CYCLES_PER_INSTRUCTION);
    ASSERT_LT(m.cpu().reg(15) - BASE, code.end() - BASE) << "still in the ARM loop";

    m.cpu().set_cpsr(SVC_THUMB);
    m.cpu().set_reg(15, BASE);
    expect_every_pass_runs(m, 34, 32);
}

// adds r6, #1; movs r1, #0; b BASE: a block of six bytes repeated, no whole ARM words.
TEST_P(UnicornIdleSkip, ThumbLoopOfThreeHalfwordsRunsEveryPass)
{
    Machine m(GetParam());
    m.load(Code().thumb(ADDS_R6_1).thumb(0x2100).thumb(0xe7fc), SVC_THUMB);
    expect_every_pass_runs(m, 3, 0);
}

INSTANTIATE_TEST_SUITE_P(Cores, UnicornIdleSkip, ::testing::ValuesIn(test::all_core_timings()),
    [](const auto& info) { return test::core_timing_name(info.param); });

} // namespace
