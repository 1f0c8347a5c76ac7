// The cycle profile: it adds up to the run's virtual time, its call stacks are the
// firmware's (interrupt handlers under what they interrupted), and a function's inclusive
// cycles are what a call of it takes.
#include <gtest/gtest.h>

#include <regex>

#include "board/debug/profiler.h"
#include "board/debug/symbolizer.h"
#include "harness.h"
#include "scenario/scenario.h"

namespace {

board::debug::Symbolizer firmware_symbols()
{
    board::debug::Symbolizer symbols;
    symbols.add_elf(test::monitor_elf());
    symbols.add_elf(test::firmware_elf());
    return symbols;
}

board::Cycles inclusive(const board::debug::Profiler& profiler, const std::string& function)
{
    for (const auto& row : profiler.top(1000, true)) {
        if (row.function == function)
            return row.inclusive;
    }
    return 0;
}

TEST(Profile, AScriptedRunAddsUpToItsVirtualTimeInTheFirmwaresStacks)
{
    board::Board board(test::default_config());
    board::debug::Symbolizer symbols = firmware_symbols();
    board::debug::Profiler profiler(board, symbols);
    const char* script = "wait-text 10 110 \"2: Configurar \" x2 timeout 10s\n"
                         "key 1 hold 50ms\n"
                         "wait 3s\n";
    scenario::Runner runner(board, board.cycles_from_seconds(60));
    ASSERT_EQ(
        runner.run(scenario::parse_script(scenario::all_commands(), script, "profile.scn"), "profile.scn"),
        0);
    profiler.finish();

    EXPECT_EQ(profiler.total(), board.now());
    const std::string folded = profiler.folded();
    // The clock tick's handler runs under whatever it interrupted, marked as an interrupt.
    EXPECT_NE(folded.find("main;"), std::string::npos) << folded;
    EXPECT_TRUE(std::regex_search(folded,
        std::regex(R"(\nmain;[^ \n]*;\[IRQ:BIT_TICK\];isr_tick;(lcd_[a-z_]+;)*lcd_putchar [0-9]+\n)")))
        << folded;
    // Every line is a stack and a count.
    EXPECT_TRUE(std::regex_match(folded, std::regex(R"(([^ \n]+ [0-9]+\n)+)"))) << folded;
}

TEST(Profile, InclusiveCyclesOfAFunctionAreWhatItsCallTakes)
{
    test::Harness harness;
    board::debug::Symbolizer symbols = firmware_symbols();
    board::debug::Profiler profiler(harness.board(), symbols);
    harness.call("lcd_init");
    // Measured as the LCD cycle benchmark measures it.
    const board::Cycles start = harness.board().now();
    harness.call("lcd_clear");
    const board::Cycles call = harness.board().now() - start;
    profiler.finish();
    EXPECT_GT(call, 0u);
    EXPECT_EQ(inclusive(profiler, "lcd_clear"), call);
}

} // namespace
