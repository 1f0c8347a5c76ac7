// The pass watcher's back-off on our core, seen through a device register the loops read
// through a call: every pass that runs reads it, and every pass the watcher follows also
// peeks it. A loop whose passes keep failing (its counter changes every pass) is watched
// ever more seldom, however many branches take it back to its head, and runs as it does
// with idle skipping off; a loop that fails for thousands of passes and then becomes
// steady is still skipped soon after.
#include <gtest/gtest.h>

#include <vector>

#include "board/bus/bus.h"
#include "board/bus/device.h"
#include "board/bus/trace.h"
#include "board/core/arm/interpreter_cpu.h"
#include "fake_services.h"

namespace {

using board::Cycles;

constexpr std::uint32_t FLAG_BASE = 0x01d00000, FLAG_VALUE = 0x5a;

// One register that reads as a constant, with side-effect-free peeks, and counts both.
class FlagRegister : public board::Device {
public:
    explicit FlagRegister(board::Services& services)
        : Device(services, "flag", FLAG_BASE, 0x10)
    {
    }
    const char* register_name(std::uint32_t offset) const override { return offset == 0 ? "FLAG" : nullptr; }
    std::uint32_t read(std::uint32_t, unsigned) override
    {
        ++reads;
        return FLAG_VALUE;
    }
    void write(std::uint32_t, unsigned, std::uint32_t) override { }
    void reset() override { }
    void save_state(board::StateWriter&) const override { }
    void load_state(board::StateReader&) override { }
    bool peek(std::uint32_t, unsigned, Cycles, std::uint32_t& value) const override
    {
        ++peeks;
        value = FLAG_VALUE;
        return true;
    }

    std::uint64_t reads = 0;
    mutable std::uint64_t peeks = 0; // the passes the watcher followed
};

// Code from 0: the loop at HEAD, the function it calls at READ_FLAG (ldr r0, [r5]; bx lr).
constexpr std::uint32_t HEAD = 0x00, READ_FLAG = 0x40;
constexpr std::uint32_t SUBS_R4_1 = 0xe2544001, SUBNE_R4_1 = 0x12444001, CMP_R4_0 = 0xe3540000,
                        TST_R4_1 = 0xe3140001, LDR_R0_R5 = 0xe5950000, BX_LR = 0xe12fff1e,
                        B_SELF = 0xeafffffe;
constexpr std::uint32_t EQ = 0x0, NE = 0x1, AL = 0xe;

std::uint32_t branch(std::uint32_t cond, std::uint32_t from, std::uint32_t to, bool link = false)
{
    return (cond << 28) | (link ? 0x0b000000 : 0x0a000000) | (((to - from - 8) >> 2) & 0x00ffffff);
}

struct LoopRun {
    std::vector<std::uint32_t> registers;
    std::uint64_t instructions = 0;
    Cycles now = 0;
    std::uint64_t reads = 0, watched = 0;
};

// Runs `loop` from HEAD with r4 = `count`, to the call return at `exit` (0: none, up to
// `limit` in one run).
LoopRun run_loop(
    const std::vector<std::uint32_t>& loop, std::uint32_t count, std::uint32_t exit, Cycles limit, bool skip)
{
    test::FakeServices services;
    board::Trace trace;
    board::InterpreterCpu* core = nullptr;
    board::Bus bus(services, trace, [&] { return core->access_pc(); });
    FlagRegister flag(services);
    bus.attach(flag);
    board::InterpreterCpu cpu(services.scheduler(), bus);
    core = &cpu;
    cpu.map_ram(0, 0x10000);
    cpu.map_mmio(0x01c00000, 0x00400000);
    const std::uint32_t read_flag[] = { LDR_R0_R5, BX_LR };
    EXPECT_TRUE(cpu.write_memory(HEAD, loop.data(), loop.size() * 4));
    EXPECT_TRUE(cpu.write_memory(READ_FLAG, read_flag, sizeof read_flag));
    cpu.set_cpsr(0xd3);
    cpu.set_reg(4, count);
    cpu.set_reg(5, FLAG_BASE);
    cpu.set_reg(15, HEAD);
    cpu.set_idle_skip(skip);
    if (exit) {
        cpu.set_call_return(exit);
        EXPECT_EQ(cpu.run(limit), board::CpuStop::CALL_RETURNED);
    } else {
        cpu.set_call_return(std::nullopt);
        EXPECT_EQ(cpu.run(limit), board::CpuStop::LIMIT);
    }
    LoopRun outcome;
    for (int n = 0; n < 16; ++n)
        outcome.registers.push_back(cpu.reg(n));
    outcome.registers.push_back(cpu.cpsr());
    outcome.instructions = cpu.instructions();
    outcome.now = services.scheduler().now();
    outcome.reads = flag.reads;
    outcome.watched = flag.peeks;
    return outcome;
}

TEST(PassBackOff, ALoopWhosePassesKeepFailingIsSeldomWatched)
{
    constexpr std::uint32_t PASSES = 50000;
    struct Case {
        const char* loop;
        std::vector<std::uint32_t> code;
        std::uint32_t exit;
    };
    const Case cases[] = {
        { "one branch back", { branch(AL, 0x00, READ_FLAG, true), SUBS_R4_1, branch(NE, 0x08, HEAD), B_SELF },
            0x0c },
        // Odd counts go back through one branch, even ones through the other: a watched
        // pass begins after one and ends at the other.
        { "two branches back to the head",
            { branch(AL, 0x00, READ_FLAG, true), SUBS_R4_1, branch(EQ, 0x08, 0x18), TST_R4_1,
                branch(NE, 0x10, HEAD), branch(AL, 0x14, HEAD), B_SELF },
            0x18 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        const LoopRun skipping = run_loop(c.code, PASSES, c.exit, 64000000, true);
        const LoopRun running = run_loop(c.code, PASSES, c.exit, 64000000, false);
        EXPECT_EQ(skipping.registers, running.registers);
        EXPECT_EQ(skipping.instructions, running.instructions);
        EXPECT_EQ(skipping.now, running.now);
        EXPECT_EQ(skipping.reads, PASSES) << "every pass ran";
        EXPECT_EQ(running.reads, PASSES);
        EXPECT_EQ(running.watched, 0u);
        // Backed off in full, a loop is watched once in 256 passes through each branch.
        EXPECT_GT(skipping.watched, 0u) << "the loop was tried";
        EXPECT_LT(skipping.watched * 100, PASSES) << "the loop is left alone once it keeps failing";
    }
}

TEST(PassBackOff, ALoopThatBecomesSteadyIsStillSkipped)
{
    // r4 counts down to 0 and then stays: from there on the passes are steady, going back
    // through the second branch alone.
    constexpr std::uint32_t FAILING_PASSES = 5000;
    const std::vector<std::uint32_t> loop = { branch(AL, 0x00, READ_FLAG, true), CMP_R4_0, SUBNE_R4_1,
        TST_R4_1, branch(NE, 0x10, HEAD), branch(AL, 0x14, HEAD) };
    constexpr Cycles LIMIT = 40000000; // some 228,000 passes of eight instructions

    const LoopRun skipping = run_loop(loop, FAILING_PASSES, 0, LIMIT, true);
    const LoopRun running = run_loop(loop, FAILING_PASSES, 0, LIMIT, false);
    EXPECT_EQ(skipping.registers, running.registers);
    EXPECT_EQ(skipping.instructions, running.instructions);
    EXPECT_EQ(skipping.now, running.now);
    EXPECT_GT(running.reads, 40 * FAILING_PASSES) << "the steady passes far outnumber the others";
    // The failing passes ran; once steady, the loop is watched again within 256 passes of
    // its branch and the rest skipped.
    EXPECT_GE(skipping.reads, FAILING_PASSES);
    EXPECT_LT(skipping.reads, FAILING_PASSES + 300);
}

} // namespace
