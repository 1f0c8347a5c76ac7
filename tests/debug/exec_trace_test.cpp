// --trace-exec as a user reads it: every instruction the run counted is a line of its own
// or part of a marked idle skip, a range and a time window limit it, and each line's
// registers are what the instruction changed.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>

#include "board/debug/symbolizer.h"
#include "harness.h"
#include "sim_run.h"

namespace {

// One instruction line, split by the capture groups of INSTRUCTION in parse_trace. changes is what
// follows the bar, with its leading space kept, so text compared with it must start with a space
// too.
struct TraceLine {
    unsigned long long cycle;
    std::uint32_t pc;
    std::string symbol, instruction, changes;
};

struct Trace {
    std::vector<TraceLine> instructions;
    unsigned long long skipped = 0; // instructions idle skipping counted without running them
    int exceptions = 0;
};

// Sorts each line by the first pattern that fits. A line that fits none must start with '#';
// otherwise the calling test fails, but parsing goes on, so one odd line does not hide the rest.
Trace parse_trace(const std::string& text)
{
    // The code column takes 4 to 8 hex digits, which covers Thumb halfwords and ARM words. The
    // instruction text runs up to the bar, so it must not contain one itself.
    static const std::regex INSTRUCTION(R"(^(\d+) 0x([0-9a-f]{8}) (\S+) [0-9a-f]{4,8} +([^|]*) \|(.*)$)");
    static const std::regex SKIPPED(R"(^\d+ skipped (\d+) instructions of a waiting loop)");
    static const std::regex EXCEPTION(R"(^\d+ exception )");
    Trace trace;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    // An empty line is reported as unknown as well: line[0] of an empty std::string is the null
    // character, not '#'.
    while (std::getline(lines, line)) {
        if (std::regex_match(line, m, INSTRUCTION))
            trace.instructions.push_back({ std::stoull(m[1]),
                static_cast<std::uint32_t>(std::stoul(m[2], nullptr, 16)), m[3], m[4], m[5] });
        else if (std::regex_search(line, m, SKIPPED))
            trace.skipped += std::stoull(m[1]);
        else if (std::regex_search(line, EXCEPTION))
            ++trace.exceptions;
        else
            EXPECT_EQ(line[0], '#') << "a line of no known form: " << line;
    }
    return trace;
}

// Reads the count from the simulator's closing message. It returns 0 when there is none, so
// callers must check for 0 before they compare with it.
unsigned long long instructions_of_run(const std::string& err)
{
    std::smatch m;
    if (!std::regex_search(err, m, std::regex(R"(, (\d+) instructions)")))
        return 0;
    return std::stoull(m[1]);
}

TEST(ExecTrace, EveryInstructionCountedIsALineOrPartOfAMarkedSkip)
{
    for (const char* skipping : { "", "--no-idle-skip" }) {
        SCOPED_TRACE(*skipping ? skipping : "idle skipping on");
        const std::string file = test::temp_file("exec.txt");
        test::SimRun run = test::run_sim("--headless --max-time 50ms --trace-exec " + file + " " + skipping);
        ASSERT_EQ(run.status, 0) << run.err;
        const Trace trace = parse_trace(test::read_file(file));
        // The run's own count is the independent figure that the trace is held against.
        const unsigned long long counted = instructions_of_run(run.err);
        ASSERT_GT(counted, 0u) << run.err;
        // A skip line stands for as many instructions as it names, so 900 instruction lines and
        // one skip of 100 would have to match a count of 1000.
        EXPECT_EQ(trace.instructions.size() + trace.skipped, counted);
        if (*skipping)
            EXPECT_EQ(trace.skipped, 0u);
        else
            EXPECT_GT(trace.skipped, 0u) << "the first 50 ms wait in counting loops that are skipped";
    }
}

TEST(ExecTrace, ARangeAndATimeWindowLimitItAndCallsShowTheirLinkAndTarget)
{
    board::debug::Symbolizer symbols;
    symbols.add_elf(test::firmware_elf());
    // The bounds come from the symbol table rather than fixed numbers, so the test survives a
    // firmware build that moves the function. The end is exclusive, as the checks on line.pc below
    // show.
    const auto range = symbols.range_of("lcd_puts_x2");
    ASSERT_TRUE(range);
    const std::string file = test::temp_file("exec.txt");
    test::SimRun run = test::run_sim("--headless --max-time 3s --trace-exec " + file
        + " --trace-exec-range lcd_puts_x2 --trace-exec-from 1ms --trace-exec-to 2s");
    ASSERT_EQ(run.status, 0) << run.err;
    const Trace trace = parse_trace(test::read_file(file));
    // Without this an empty trace would pass the loop below unchecked.
    ASSERT_FALSE(trace.instructions.empty());
    const std::regex CALL(R"(^bl 0x([0-9a-f]+)$)");
    int calls = 0;
    for (const TraceLine& line : trace.instructions) {
        SCOPED_TRACE(line.instruction);
        EXPECT_GE(line.pc, range->start);
        EXPECT_LT(line.pc, range->end);
        // rfind with position 0 tests for a prefix, so text after the function's name is accepted.
        EXPECT_EQ(line.symbol.rfind("lcd_puts_x2", 0), 0u);
        // The window is given in time but the trace counts cycles: 0.001 s * 64,000,000 = 64000,
        // and 2 s gives the exclusive upper bound 128000000.
        EXPECT_GE(line.cycle, 64000u); // 1 ms at 64 MHz
        EXPECT_LT(line.cycle, 128000000u);
        std::smatch m;
        // The target is taken from the instruction's own text, so the pc change is checked against
        // what the disassembler printed.
        if (std::regex_match(line.instruction, m, CALL)) {
            ++calls;
            // LR is left out when it held the return address already (a call in a loop).
            char link[32], target[32];
            // An ARM bl leaves the address of the next instruction, pc + 4, in lr. Both pieces
            // start with a space to match the form in which changes is kept.
            std::snprintf(link, sizeof link, " lr=0x%08x", line.pc + 4);
            std::snprintf(target, sizeof target, " pc=0x%08x",
                static_cast<std::uint32_t>(std::stoul(m[1], nullptr, 16)));
            EXPECT_TRUE(line.changes == std::string(link) + target || line.changes == target) << line.changes;
        }
    }
    // Shows that the link and target checks above ran at all; a trace without bl lines would
    // otherwise pass.
    EXPECT_GT(calls, 2) << "lcd_puts_x2 calls lcd_putchar_x2 for each character";
}

} // namespace
