// gdb-multiarch's reverse execution against the firmware image: steps retraced exactly,
// reverse-continue back to a breakpoint and to the keypad handler's store under a
// watchpoint, forward again through the replayed inputs, and the start of history.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "gdb_client.h"
#include "harness.h"
#include "sim_process.h"
#include "sim_run.h"

namespace {

using test::has;

// The register blocks that follow each "@@" line of gdb's output, in order.
std::vector<std::string> states(const std::string& output)
{
    std::vector<std::string> blocks;
    const std::regex marker("@@\n");
    auto it = std::sregex_token_iterator(output.begin(), output.end(), marker, -1);
    for (++it; it != std::sregex_token_iterator(); ++it) {
        const std::string block = *it;
        blocks.push_back(block.substr(0, block.find("##")));
    }
    return blocks;
}

// Boots to the menu and presses 5 there (the keypad handler's first run), then idles.
std::string key_script()
{
    return test::menu_key_script("4s", "3s");
}

TEST(GdbReverse, TwentyReverseStepsRetraceTwentyStepsInsideLcdClear)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--script", key_script() });
    std::vector<std::string> commands = { "break lcd_clear", "continue", "stepi 7", "delete" };
    const std::string log_state = "echo @@\\n\ninfo registers\necho ##\\n";
    commands.push_back(log_state);
    commands.push_back("set $i = 0\nwhile $i < 20\nstepi\n" + log_state + "\nset $i = $i + 1\nend");
    commands.push_back("echo ====\\n");
    commands.push_back("set $i = 0\nwhile $i < 20\nreverse-stepi\n" + log_state + "\nset $i = $i + 1\nend");
    commands.push_back("kill");
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(), commands);
    const std::size_t split = gdb.output.find("====");
    ASSERT_NE(split, std::string::npos) << gdb.output;
    const std::vector<std::string> forward = states(gdb.output.substr(0, split));
    std::vector<std::string> backward = states(gdb.output.substr(split));
    ASSERT_EQ(forward.size(), 21u) << gdb.output;
    ASSERT_EQ(backward.size(), 20u) << gdb.output;
    // Backwards the states come in the opposite order: the 19th forward first, the start last.
    for (std::size_t n = 0; n < 20; ++n)
        EXPECT_EQ(backward[n], forward[19 - n]) << "reverse step " << n + 1;
    EXPECT_TRUE(has(forward[0], R"(pc\s+0x[0-9a-f]+\s+0x[0-9a-f]+ <lcd_clear\(\)\+)")) << forward[0];
    // The steps moved the core: not every state is the same.
    EXPECT_NE(forward[0], forward[20]);
    EXPECT_NE(forward[1], forward[2]);
}

TEST(GdbReverse, ReverseContinueToAnEarlierBreakpointAndForwardThroughTheReplayedKey)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--script", key_script() });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "break lcd_init",
            "continue",
            "echo @@\\n",
            "info registers",
            "monitor time",
            "echo ##\\n",
            "delete",
            "break isr_keypad",
            "continue",
            "echo @@\\n",
            "info registers",
            "monitor time",
            "echo ##\\n",
            "break lcd_init",
            "reverse-continue",
            "echo @@\\n",
            "info registers",
            "monitor time",
            "echo ##\\n",
            // Forward from the past: the key press is replayed, so the handler runs again.
            "continue",
            "echo @@\\n",
            "info registers",
            "monitor time",
            "echo ##\\n",
            "delete",
            "reverse-continue",
            "monitor time",
            "kill",
        });
    const std::vector<std::string> at = states(gdb.output);
    ASSERT_EQ(at.size(), 4u) << gdb.output;
    EXPECT_TRUE(has(at[0], R"(<lcd_init)")) << at[0];
    EXPECT_TRUE(has(at[1], R"(<isr_keypad)")) << at[1];
    EXPECT_EQ(at[2], at[0]) << "back at lcd_init as it was the first time";
    EXPECT_EQ(at[3], at[1]) << "at the key's handler as it was the first time";
    EXPECT_TRUE(has(gdb.output, R"(Breakpoint 3, lcd_init \(\))")) << gdb.output;
    // With no breakpoint left, back to the oldest point kept: gdb attached at reset.
    EXPECT_TRUE(has(gdb.output,
        R"(No more reverse-execution history\.\n(.*\n)*virtual 0\.000000 s \(0 cycles\), 0 instructions)"))
        << gdb.output;
}

TEST(GdbReverse, AWatchOnTheKeyFlagReverseContinuesToTheKeypadHandlersStore)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--script", key_script() });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "break isr_keypad",
            "continue",
            "delete",
            "watch PULSADO",
            "continue",
            "delete",
            "stepi 4",
            "print PULSADO",
            "watch PULSADO",
            "reverse-continue",
            "print PULSADO",
            "x/i $pc",
            "stepi",
            "print PULSADO",
            "kill",
        });
    // Forward the handler sets the flag; back from past it, gdb stops on that store with
    // the flag as it was before it, and a step forward stores it again.
    EXPECT_TRUE(has(gdb.output, R"(\$1 = 1 '\\001')")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(\$2 = 0 '\\000'\n=> 0x[0-9a-f]+ <isr_keypad\(\)\+[0-9]+>:\s+strb)"))
        << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(\$3 = 1 '\\001')")) << gdb.output;
}

TEST(GdbReverse, AMemoryWriteByGdbIsMadeAgainWhenTheHistoryIsReplayed)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--script", key_script() });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "break lcd_init",
            "continue",
            "print/x SCANCODE",
            "set var SCANCODE = 7",
            "stepi",
            "reverse-stepi",
            "print/x SCANCODE",
            "reverse-stepi",
            "print/x SCANCODE",
            "stepi",
            "stepi",
            "print/x SCANCODE",
            "kill",
        });
    const std::smatch before = [&gdb] {
        std::smatch m;
        std::regex_search(gdb.output, m, std::regex(R"(\$1 = (0x[0-9a-f]+))"));
        return m;
    }();
    ASSERT_FALSE(before.empty()) << gdb.output;
    ASSERT_NE(before[1].str(), "0x7") << gdb.output;
    // Back to the write, before it, and forward over it again.
    EXPECT_TRUE(has(gdb.output, "\\$2 = 0x7\n(.*\n)*\\$3 = " + before[1].str() + "\n(.*\n)*\\$4 = 0x7\n"))
        << gdb.output;
}

TEST(GdbReverse, ASmallReverseMemoryKeepsTheLatestCheckpointsOnly)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--reverse-memory", "1", "--script", key_script() });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        { "break isr_keypad", "continue", "break lcd_init", "reverse-continue", "monitor time", "kill" });
    // lcd_init, seconds before the key, lies before the oldest checkpoint a megabyte holds.
    std::smatch at;
    ASSERT_TRUE(std::regex_search(
        gdb.output, at, std::regex(R"(No more reverse-execution history\.\n(?:.*\n)*virtual ([0-9.]+) s)")))
        << gdb.output;
    EXPECT_GT(std::stod(at[1].str()), 3.0) << gdb.output;
    EXPECT_LT(std::stod(at[1].str()), 5.09) << gdb.output;
    EXPECT_FALSE(has(gdb.output, R"(Breakpoint 2, lcd_init)")) << gdb.output;
}

TEST(GdbReverse, SerialPortZeroSendsNothingTwiceWhenThePastRunsAgain)
{
    const std::string script = key_script();
    const std::string plain = test::temp_file("plain-uart.log"), debugged = test::temp_file("gdb-uart.log");
    ASSERT_EQ(test::run_sim("--headless --script " + script + " --uart-log " + plain).status, 0);
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--script", script, "--uart-log", debugged });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        { "break isr_keypad", "continue", "break lcd_init", "reverse-continue", "delete", "continue" });
    EXPECT_TRUE(has(gdb.output, R"(Breakpoint 2, lcd_init \(\))")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(exited normally)")) << gdb.output;
    EXPECT_EQ(sim.wait(60), 0) << sim.err();
    const std::string sent = test::read_file(plain);
    EXPECT_NE(sent.find("Aplicaci"), std::string::npos) << sent;
    EXPECT_EQ(test::read_file(debugged), sent);
}

TEST(GdbReverse, AStateLoadedUnderGdbStartsTheHistoryAgain)
{
    const std::string snapshot = test::temp_file("at-lcd-init.state");
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--script", key_script() });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "break lcd_init",
            "continue",
            "monitor save " + snapshot,
            "delete",
            "break isr_keypad",
            "continue",
            "monitor load " + snapshot,
            "maintenance flush register-cache",
            "delete",
            "break lcd_init",
            "reverse-continue",
            "monitor time",
            "kill",
        });
    // Back from the state loaded, the oldest point is the load, not the run before it.
    EXPECT_TRUE(has(gdb.output,
        R"(No more reverse-execution history\.\n(.*\n)*virtual 0\.001342 s \(85902 cycles\), 3922 instructions)"))
        << gdb.output;
}

} // namespace
