// Probes that time loops on timer 0, as a user of the board would: each image runs its loop
// for two pass counts and keeps both tick counts, so the pass costs the difference over the
// difference of passes, with the loop's set-up and the timer reads cancelled out. Under
// --timing arm7tdmi each figure is held to the cycle-cost formula for that loop, taken from
// the access costs the memory controller gives with the monitor's setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <regex>

#include "assembled_image.h"
#include "board/board.h"
#include "harness.h"
#include "sim_run.h"

namespace {

using board::CoreTiming;

constexpr std::uint32_t RESULT = 0x0c0f0000; // ticks of the short run, the long run, then DONE
// With code run between: the ticks of a short and a long run after it, at RESULT + 12 and + 16.
constexpr std::uint32_t BUFFER = 0x0c0e0000; // data of the loops
constexpr std::uint32_t DONE = 0x600d;
constexpr unsigned SHORT_RUN = 20, LONG_RUN = 220;
constexpr double CYCLES_PER_TICK = 2; // prescaler 0, divider 1/2

// The loop bodies; each runs r4 passes (the delay: the counter at [r6]). Registers r11 and
// r12 are the probe's.
// Each timed run starts with the cache flushed, so both pass counts take the same misses.
const char* const DELAY = R"(
    str r4, [r6]
1:  ldr r5, [r6]
    sub r5, r5, #1
    str r5, [r6]
    ldr r5, [r6]
    cmp r5, #0
    bne 1b
)";
const char* const ALU = R"(
1:  add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    subs r4, r4, #1
    bne 1b
)";
const char* const BLOCK_TRANSFER = R"(
1:  ldmia r8, {r0-r3, r5-r7, r9}
    stmia r8, {r0-r3, r5-r7, r9}
    subs r4, r4, #1
    bne 1b
)";

// A store a pass: ten adds after it give the write buffer time to drain it.
const char* const STORE = R"(
1:  str r7, [r8]
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    add r7, r7, #1
    subs r4, r4, #1
    bne 1b
)";
// Three loads from lines 2 KB apart: one set, which holds four lines, or two with half of
// the cache.
const char* const ONE_SET = R"(
    add r9, r8, #0x1000
1:  ldr r0, [r8]
    ldr r1, [r8, #0x800]
    ldr r2, [r9]
    subs r4, r4, #1
    bne 1b
)";

// The ALU loop in Thumb state, entered and left through BX (outside the timed passes).
const char* const THUMB_ALU = R"(
    adr r0, 3f + 1
    bx r0
    .thumb
3:  adds r7, #1
    adds r7, #1
    adds r7, #1
    adds r7, #1
    adds r7, #1
    adds r7, #1
    subs r4, #1
    bne 3b
    adr r0, 4f
    bx r0
    .align 2
    .arm
4:
)";

// A loop whose passes differ: conditional instructions, a forward branch taken every other
// pass, a load whose base walks through the buffer.
const char* const BRANCHING = R"(
    mov r9, #0
1:  tst r4, #1
    addne r7, r7, #3
    beq 2f
    ldr r5, [r8], #4
    add r7, r7, r5
2:  eor r9, r9, r4
    subs r4, r4, #1
    bne 1b
)";
// A multiply whose early termination follows its operand, pass by pass (not compiled).
const char* const MULTIPLYING = R"(
    mov r5, #1
1:  mul r7, r5, r5
    add r5, r5, r5, lsl #3
    subs r4, r4, #1
    bne 1b
)";

// Set-ups of the cache run before the timer starts: SYSCFG, and a non-cacheable region.
std::string syscfg(unsigned value)
{
    return "    ldr r0, =0x01c00000\n    mov r1, #" + std::to_string(value) + "\n    str r1, [r0]\n";
}
std::string non_cacheable(unsigned region, std::uint32_t start, std::uint32_t end)
{
    return "    ldr r0, =0x01c00000\n    ldr r1, =" + std::to_string((end >> 12) << 16 | start >> 12)
        + "\n    str r1, [r0, #" + std::to_string(4 + 4 * region) + "]\n";
}
const unsigned HALF_CACHE = 0x2, FULL_CACHE = 0x6, WRITE_BUFFER = 0x8;

// An image that starts timer 0 counting down from 0xffff and times the loop for both pass
// counts, after `setup`, and again after `then` when there is such code.
std::string probe_source(const std::string& loop, const std::string& setup = "", const std::string& then = "")
{
    // The loop run `passes` times over the buffer, its ticks stored at RESULT + `slot`.
    const auto timed_run = [](unsigned passes, unsigned slot) {
        return "    ldr r6, =" + std::to_string(BUFFER) + "\n    mov r8, r6\n    mov r4, #"
            + std::to_string(passes) + "\n    bl timed\n    str r0, [r12, #" + std::to_string(slot) + "]\n";
    };
    std::string source = R"(
    .syntax unified
    .text
    .global main
main:
)" + setup
        + R"(
    ldr r11, =0x01d50000
    mov r1, #0
    str r1, [r11]           @ TCFG0: prescaler 0
    str r1, [r11, #4]       @ TCFG1: timer 0 at MCLK / 2
    ldr r1, =0xffff
    str r1, [r11, #0xc]     @ TCNTB0
    mov r1, #2
    str r1, [r11, #8]       @ TCON: manual update
    mov r1, #1
    str r1, [r11, #8]       @ TCON: start, one shot
    ldr r12, =)"
        + std::to_string(RESULT) + R"(
)" + timed_run(SHORT_RUN, 0)
        + timed_run(LONG_RUN, 4)
        + (then.empty() ? "" : then + timed_run(SHORT_RUN, 12) + timed_run(LONG_RUN, 16)) + R"(
    ldr r1, =)"
        + std::to_string(DONE) + R"(
    str r1, [r12, #8]
2:  b 2b

timed:
    ldr r1, =0x10004000     @ the cache's LRU RAM: a 0 in a set's entry flushes the set
    mov r0, #0
5:  str r0, [r1], #16
    tst r1, #0x800
    beq 5b
    ldr r10, [r11, #0x14]   @ TCNTO0 before
)" + loop
        + R"(
    ldr r0, [r11]           @ TCFG0: waits until the write buffer has drained
    ldr r0, [r11, #0x14]    @ TCNTO0 after
    sub r0, r10, r0
    mov pc, lr
    .ltorg
)";
    return source;
}

struct Probe {
    double cycles_per_pass;
    std::uint64_t instructions;
    board::Cycles cycles;
    std::uint32_t ticks[4]; // RESULT's: the short and the long run, and again after the code between
};

struct ProbeRun {
    CoreTiming timing = CoreTiming::ARM7TDMI;
    bool idle_skip = true;
    bool stepped = false; // every instruction stepped and timed on its own
    std::string setup; // code run before the timer starts
    std::string then; // code run between the timed runs and two more
};

class CycleTiming : public ::testing::Test {
protected:
    // Runs the probe of `loop` linked at `text` and gives the cycles of one pass.
    static Probe run_probe(const std::string& loop, const std::string& text, CoreTiming timing,
        bool idle_skip, const std::string& setup = "")
    {
        ProbeRun run;
        run.timing = timing;
        run.idle_skip = idle_skip;
        run.setup = setup;
        return run_probe(loop, text, run);
    }
    static Probe run_probe(const std::string& loop, const std::string& text, const ProbeRun& run)
    {
        board::BoardConfig config;
        config.monitor_elf = test::monitor_elf();
        config.firmware_elf = test::assemble_image(probe_source(loop, run.setup, run.then), "probe", text);
        config.timing = run.timing;
        config.idle_skip = run.idle_skip;
        config.step_cycle_timing = run.stepped;
        board::Board board(config);
        board.run_until(board.cycles_from_seconds(0.02));
        EXPECT_EQ(board.read_u32(RESULT + 8), DONE) << "the probe did not finish";
        EXPECT_TRUE(board.reports().empty()) << board.reports().front();
        Probe probe { 0, board.instructions(), board.now(), {} };
        for (unsigned i = 0; i < 4; ++i)
            probe.ticks[i] = board.read_u32(RESULT + (i < 2 ? 4 * i : 4 * i + 4));
        probe.cycles_per_pass = (static_cast<double>(probe.ticks[1]) - probe.ticks[0]) * CYCLES_PER_TICK
            / (LONG_RUN - SHORT_RUN);
        return probe;
    }
    // The access costs with the monitor's setting of the memory controller.
    static board::AccessCosts monitor_costs()
    {
        board::BoardConfig config;
        config.monitor_elf = test::monitor_elf();
        config.timing = CoreTiming::ARM7TDMI;
        board::Board board(config);
        board.run_until(board.cycles_from_seconds(0.001));
        for (board::Device* device : board.devices()) {
            if (auto* controller = dynamic_cast<board::MemoryController*>(device)) {
                board::AccessCosts costs = controller->costs();
                costs.attach_cache(nullptr); // the board's cache goes with the board
                return costs;
            }
        }
        ADD_FAILURE() << "the board has no memory controller";
        return {};
    }
};

// The tick counts are read at any phase of the divider: one tick either way at each end.
constexpr double TICK_ERROR = 2 * CYCLES_PER_TICK / (LONG_RUN - SHORT_RUN);

TEST_F(CycleTiming, EachLoopTakesWhatItsCycleTypesCostOnItsMemory)
{
    const board::AccessCosts costs = monitor_costs();
    auto cost = [&](std::uint32_t address) { return costs.at(address); };
    const board::AccessCost sdram = cost(board::Board::RAM_BASE), sram = cost(board::Board::SRAM_BASE);
    const double s = sdram.sequential(4), n = sdram.non_sequential(4);
    struct Case {
        const char* what;
        const char* loop;
        const char* text;
        double expected;
    };
    const Case cases[] = {
        // ldr, sub, str, ldr, cmp: 4S code (the store's fetch N), 3N data, 2I; bne 2S+1N.
        { "the delay loop in SDRAM", DELAY, "0x0c100000", 6 * s + 2 * n + 3 * n + 2 },
        // Seven data operations 1S each, bne 2S+1N.
        { "6 add, subs, bne in SDRAM", ALU, "0x0c100000", 9 * s + n },
        { "6 add, subs, bne in internal SRAM", ALU, "0x10000000",
            9.0 * sram.sequential(4) + sram.non_sequential(4) },
        // The same in Thumb: halfword fetches.
        { "6 adds, subs, bne in Thumb in SDRAM", THUMB_ALU, "0x0c100000",
            9.0 * sdram.sequential(2) + sdram.non_sequential(2) },
        // ldm 1S+1N+7S+1I, stm 1N (fetch) +1N+7S, subs 1S, bne 2S+1N.
        { "ldm and stm of 8 registers in SDRAM", BLOCK_TRANSFER, "0x0c100000",
            4 * s + 2 * n + 2 * n + 14 * s + 1 },
    };
    for (const Case& c : cases) {
        const Probe probe = run_probe(c.loop, c.text, CoreTiming::ARM7TDMI, true);
        EXPECT_NEAR(probe.cycles_per_pass, c.expected, TICK_ERROR) << c.what;
    }
}

// With the cache on, the probes' first passes fill the lines and the passes they time hit:
// a hit is one cycle, a store goes through to memory (N) or, with the write buffer, takes
// one cycle while the bus drains the one before it.
TEST_F(CycleTiming, WithTheCacheOnLoopsTakeTheirHitsAndWhatReachesTheBus)
{
    const board::AccessCosts costs = monitor_costs();
    const board::AccessCost sdram = costs.at(board::Board::RAM_BASE);
    const double s = sdram.sequential(4), n = sdram.non_sequential(4);
    const double fill = n + 3 * s; // a line: N, then 3 S words
    const double uncached_delay = 6 * s + 2 * n + 3 * n + 2, uncached_alu = 9 * s + n;
    const std::string code_and_data_uncached
        = non_cacheable(0, 0x0c100000, 0x0c101000) + non_cacheable(1, BUFFER, BUFFER + 0x1000);
    struct Case {
        const char* what;
        const char* loop;
        const char* text;
        std::string setup;
        double expected;
    };
    const Case cases[] = {
        // ldr 1+1+1I, sub 1, str 1+N, ldr 1+1+1I, cmp 1, bne 1+2.
        { "the delay loop, cache on", DELAY, "0x0c100000", syscfg(FULL_CACHE), 10 + 2 + n },
        // The store costs the core a cycle, but one drains every n cycles: the buffer fills
        // and the pass is its store's drain.
        { "the delay loop, cache and write buffer on", DELAY, "0x0c100000", syscfg(FULL_CACHE | WRITE_BUFFER),
            std::max(10.0 + 2 + 1, n) },
        { "the delay loop, cache on, code and counter non-cacheable", DELAY, "0x0c100000",
            code_and_data_uncached + syscfg(FULL_CACHE), uncached_delay },
        { "6 add, subs, bne, cache on", ALU, "0x0c100000", syscfg(FULL_CACHE), 7 + 3 },
        { "6 add, subs, bne, half cache", ALU, "0x0c100000", syscfg(HALF_CACHE), 7 + 3 },
        { "6 add, subs, bne, cache on, code non-cacheable", ALU, "0x0c100000",
            non_cacheable(0, 0x0c100000, 0x0c101000) + syscfg(FULL_CACHE), uncached_alu },
        // Without the cache every fetch takes the bus, so waits for the store's drain: the
        // buffer saves nothing. 13 S and 2 N fetches, the store N.
        { "a store and 10 add, write buffer on, cache off", STORE, "0x0c100000", syscfg(WRITE_BUFFER),
            13 * s + 3 * n },
        { "a store and 10 add, cache on", STORE, "0x0c100000", syscfg(FULL_CACHE), 1 + n + 10 + 1 + 3 },
        { "a store and 10 add, cache and write buffer on", STORE, "0x0c100000",
            syscfg(FULL_CACHE | WRITE_BUFFER), 2 + 10 + 1 + 3 },
        // Three lines of one set: four ways hold them; two ways miss on every load (LRU).
        { "three lines of a set, cache on", ONE_SET, "0x0c100000", syscfg(FULL_CACHE), 3 * 3 + 1 + 3 },
        { "three lines of a set, half cache", ONE_SET, "0x0c100000", syscfg(HALF_CACHE),
            3 * (1 + fill + 1) + 1 + 3 },
        // The internal SRAM's upper half stays SRAM with half the cache: one cycle, uncached.
        { "6 add, subs, bne in the SRAM half, half cache", ALU, "0x10001000", syscfg(HALF_CACHE), 9 + 1 },
    };
    for (const Case& c : cases) {
        const Probe probe = run_probe(c.loop, c.text, CoreTiming::ARM7TDMI, true, c.setup);
        EXPECT_NEAR(probe.cycles_per_pass, c.expected, TICK_ERROR) << c.what;
    }
    // Measured, both loops run at least twice as fast with the cache on as without.
    for (const char* loop : { DELAY, ALU }) {
        const double off
            = run_probe(loop, "0x0c100000", CoreTiming::ARM7TDMI, true, syscfg(0)).cycles_per_pass;
        const double on
            = run_probe(loop, "0x0c100000", CoreTiming::ARM7TDMI, true, syscfg(FULL_CACHE)).cycles_per_pass;
        EXPECT_LE(2 * on, off) << loop;
    }
}

// The cache's state is no part of a skipped pass: skipping gives the same figures with the
// cache and write buffer on. The fixed timing ignores the cache.
TEST_F(CycleTiming, TheCacheKeepsSkippingExactAndTheFixedTimingUnchanged)
{
    for (const char* loop : { DELAY, ONE_SET, STORE }) {
        for (unsigned setting : { FULL_CACHE | WRITE_BUFFER, HALF_CACHE }) {
            const Probe on = run_probe(loop, "0x0c100000", CoreTiming::ARM7TDMI, true, syscfg(setting));
            const Probe off = run_probe(loop, "0x0c100000", CoreTiming::ARM7TDMI, false, syscfg(setting));
            EXPECT_EQ(on.cycles_per_pass, off.cycles_per_pass) << loop << setting;
            EXPECT_EQ(on.instructions, off.instructions) << loop << setting;
            EXPECT_EQ(on.cycles, off.cycles) << loop << setting;
        }
        const Probe fixed = run_probe(loop, "0x0c100000", CoreTiming::FIXED, true, syscfg(0));
        const Probe cached
            = run_probe(loop, "0x0c100000", CoreTiming::FIXED, true, syscfg(FULL_CACHE | WRITE_BUFFER));
        EXPECT_EQ(fixed.cycles_per_pass, cached.cycles_per_pass) << loop;
    }
}

TEST_F(CycleTiming, TheDelayLoopKeepsTheBoardsMillisecondUnderBothTimings)
{
    const double board_pass = 64000.0 / 487;
    for (const CoreTiming timing : { CoreTiming::FIXED, CoreTiming::ARM7TDMI }) {
        const Probe probe = run_probe(DELAY, "0x0c100000", timing, true);
        EXPECT_NEAR(probe.cycles_per_pass, board_pass, board_pass * 0.005)
            << (timing == CoreTiming::FIXED ? "fixed" : "arm7tdmi");
    }
}

TEST_F(CycleTiming, WhatALoopDoesAndWhereItRunsDecideItsTime)
{
    const double alu = run_probe(ALU, "0x0c100000", CoreTiming::ARM7TDMI, true).cycles_per_pass;
    const double transfers
        = run_probe(BLOCK_TRANSFER, "0x0c100000", CoreTiming::ARM7TDMI, true).cycles_per_pass;
    const double in_sram = run_probe(ALU, "0x10000000", CoreTiming::ARM7TDMI, true).cycles_per_pass;
    EXPECT_GT(transfers, alu) << "16 data words a pass";
    EXPECT_LE(2 * in_sram, alu) << "internal SRAM: 32 bits, no wait states";
    // The fixed timing gives every instruction the same time: the eight-instruction ALU
    // pass takes twice the four-instruction transfer pass.
    const double fixed_alu = run_probe(ALU, "0x0c100000", CoreTiming::FIXED, true).cycles_per_pass;
    const double fixed_transfers
        = run_probe(BLOCK_TRANSFER, "0x0c100000", CoreTiming::FIXED, true).cycles_per_pass;
    EXPECT_NEAR(fixed_alu, 2 * fixed_transfers, 2 * TICK_ERROR);
}

TEST_F(CycleTiming, SkippingOnOrOffGivesTheSameCountsAndCycles)
{
    for (const char* loop : { DELAY, ALU, BLOCK_TRANSFER, THUMB_ALU, BRANCHING, MULTIPLYING }) {
        const Probe on = run_probe(loop, "0x0c100000", CoreTiming::ARM7TDMI, true);
        const Probe off = run_probe(loop, "0x0c100000", CoreTiming::ARM7TDMI, false);
        EXPECT_EQ(on.cycles_per_pass, off.cycles_per_pass) << loop;
        EXPECT_EQ(on.instructions, off.instructions) << loop;
        EXPECT_EQ(on.cycles, off.cycles) << loop;
    }
}

} // namespace

namespace {

TEST(CycleTimingCores, TheUnicornCoreRefusesCycleTiming)
{
    board::BoardConfig config;
    config.monitor_elf = test::monitor_elf();
    config.cpu = board::CpuKind::UNICORN;
    config.timing = board::CoreTiming::ARM7TDMI;
    try {
        board::Board board(config);
        ADD_FAILURE() << "the Unicorn core took --timing arm7tdmi";
    } catch (const board::CpuUnavailable& e) {
        EXPECT_NE(std::string(e.what()).find("--timing arm7tdmi"), std::string::npos) << e.what();
    }
}

// The fast path (costs kept per instruction, compiled loops priced as they run) against
// every instruction stepped and timed on its own: the same ticks, count and time, on loops
// whose passes cost the same or differ, with skipping on and off.
TEST_F(CycleTiming, KeptCostsGiveWhatSteppingGives)
{
    for (const char* loop : { DELAY, ALU, BLOCK_TRANSFER, THUMB_ALU, BRANCHING, MULTIPLYING }) {
        for (const bool idle_skip : { true, false }) {
            ProbeRun run;
            run.idle_skip = idle_skip;
            const Probe fast = run_probe(loop, "0x0c100000", run);
            run.stepped = true;
            const Probe stepped = run_probe(loop, "0x0c100000", run);
            const std::string what = std::string(loop) + (idle_skip ? " skipping" : " not skipping");
            EXPECT_EQ(fast.ticks[0], stepped.ticks[0]) << what;
            EXPECT_EQ(fast.ticks[1], stepped.ticks[1]) << what;
            EXPECT_EQ(fast.instructions, stepped.instructions) << what;
            EXPECT_EQ(fast.cycles, stepped.cycles) << what;
        }
    }
}

// A write to the memory controller between runs of a loop reaches the costs kept for its
// instructions and compiled passes: CAS latency 2 instead of the monitor's 3 makes every
// SDRAM access cheaper, on the fast path as on the stepped one.
TEST_F(CycleTiming, AMemoryControllerWriteReachesTheKeptCosts)
{
    ProbeRun run;
    run.then = R"(
    ldr r1, =0x01c8002c
    mov r2, #0x20
    str r2, [r1]            @ MRSRB6: CAS latency 2
)";
    for (const char* loop : { DELAY, ALU, BRANCHING }) {
        run.stepped = false;
        const Probe fast = run_probe(loop, "0x0c100000", run);
        run.stepped = true;
        const Probe stepped = run_probe(loop, "0x0c100000", run);
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(fast.ticks[i], stepped.ticks[i]) << loop << " ticks " << i;
        EXPECT_EQ(fast.instructions, stepped.instructions) << loop;
        EXPECT_EQ(fast.cycles, stepped.cycles) << loop;
        EXPECT_LT(fast.ticks[3] - fast.ticks[2], fast.ticks[1] - fast.ticks[0])
            << loop << ": the long run's extra passes are cheaper after the write";
    }
}

// A whole sale on the scale's firmware (drawing, timer delays, the tick interrupt, keys,
// polling loops skipped): the fast path and stepping send the same serial bytes and make
// every device access at the same cycle from the same PC, to the same end.
TEST(CycleTimingFirmware, KeptCostsGiveWhatSteppingGivesOnASale)
{
    struct End {
        test::SimRun run;
        std::string uart, accesses;
    };
    auto run = [](const std::string& flags) {
        const std::string uart = test::temp_file("uart.bin"), trace = test::temp_file("mmio.txt");
        End end;
        end.run = test::run_sim("--headless --quiet --timing arm7tdmi " + flags + " --uart-log " + uart
            + " --trace-mmio " + trace + " --script " S3CEV40_SOURCE_DIR "/bench/sale.scn");
        end.uart = test::read_file(uart);
        end.accesses = test::read_file(trace);
        return end;
    };
    const End fast = run(""), stepped = run("--step-timing");
    ASSERT_EQ(fast.run.status, 0) << fast.run.err;
    // The end line, but for its wall time: the virtual time and the instruction count.
    const std::regex wall("wall [0-9.]+ s, ");
    EXPECT_EQ(std::regex_replace(fast.run.err, wall, ""), std::regex_replace(stepped.run.err, wall, ""));
    EXPECT_EQ(fast.uart, stepped.uart);
    EXPECT_FALSE(fast.accesses.empty());
    EXPECT_TRUE(fast.accesses == stepped.accesses) << "the device accesses differ";
}

} // namespace
