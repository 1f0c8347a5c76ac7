// s3cev40-sim as a user runs it: exit statuses, messages and the serial log.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "elf_image.h"
#include "files.h"
#include "loopback_socket.h"
#include "sim_run.h"

namespace {

using test::read_file;
using test::write_file;

using test::SimRun;

SimRun run_script(const std::string& script, const std::string& extra = "")
{
    return test::run_sim("--headless " + extra + " --script " + write_file("script.scn", script));
}

TEST(SimCli, BootPrintsTheBannerToTheSerialLog)
{
    std::string log = test::temp_file("uart.txt");
    SimRun r = test::run_sim("--headless --max-time 1s --uart-log " + log);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(log).substr(0, 31), std::string("\n\nAplicaci\xf3n\thecha por Tolvane\n"));
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex(R"(virtual 1\.000 s, wall [0-9.]+ s, [0-9]+ instructions\n$)")))
        << r.err;
}

TEST(SimCli, GoodScriptRunsToItsEnd)
{
    SimRun r = run_script(
        "# boot\nwait-uart \"hecha por Tolvane\\n\" timeout 2s\nwait 200ms\nuart \"x\"\nquit\nwait 1000s\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(SimCli, FailuresNameTheScriptLine)
{
    SimRun segs = run_script("wait 10ms\nexpect-segs 5\n");
    EXPECT_EQ(segs.status, 1);
    EXPECT_NE(segs.err.find("script.scn:2: seven-segment display: expected 5"), std::string::npos)
        << segs.err;

    SimRun timeout = run_script("wait-uart \"never sent\" timeout 1s\n");
    EXPECT_EQ(timeout.status, 1);
    EXPECT_NE(timeout.err.find("script.scn:1: timed out after 1s"), std::string::npos) << timeout.err;

    // --max-time ends the wait before its own timeout, and the message says so.
    SimRun cut_uart = run_script("wait-uart \"never sent\" timeout 100s\n", "--max-time 1s");
    EXPECT_EQ(cut_uart.status, 1);
    EXPECT_NE(
        cut_uart.err.find("script.scn:1: --max-time (virtual 1.000 s) reached after"), std::string::npos)
        << cut_uart.err;
    EXPECT_NE(cut_uart.err.find("of the 100s timeout waiting for \"never sent\""), std::string::npos)
        << cut_uart.err;
    SimRun cut_text = run_script("wait 500ms\nwait-text 0 0 \"Q\" timeout 2m\n", "--max-time 1.5s");
    EXPECT_EQ(cut_text.status, 1);
    EXPECT_NE(cut_text.err.find(
                  "script.scn:2: --max-time (virtual 1.500 s) reached after 1.000 s of the 120 s timeout"),
        std::string::npos)
        << cut_text.err;

    SimRun max_time = run_script("wait 10s\n", "--max-time 2s");
    EXPECT_EQ(max_time.status, 1);
    EXPECT_NE(max_time.err.find("script.scn:1: --max-time reached"), std::string::npos) << max_time.err;
}

TEST(SimCli, MalformedInputIsAUsageError)
{
    const std::pair<const char*, const char*> scripts[] = {
        { "wait 1s\nfly away\n", "script.scn:2: unknown command 'fly'" },
        { "wait five\n", "script.scn:1: 'five' is not a duration" },
        { "uart \"open\n", "script.scn:1: unterminated string" },
        { "uart unquoted\n", "script.scn:1: the text must be in double quotes" },
        { "expect-segs G\n", "script.scn:1: 'G' is not a hexadecimal digit" },
    };
    for (const auto& [script, message] : scripts) {
        SimRun r = run_script(script);
        EXPECT_EQ(r.status, 2) << script;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    SimRun elf = test::run_sim("--headless --max-time 1s " + write_file("bad.elf", "not an image"));
    EXPECT_EQ(elf.status, 2);
    EXPECT_NE(elf.err.find("bad.elf: is not an ELF file"), std::string::npos) << elf.err;
    EXPECT_EQ(test::run_sim("--headless --no-such-option").status, 2);
    SimRun core = test::run_sim("--headless --max-time 1s --cpu pentium");
    EXPECT_EQ(core.status, 2);
    EXPECT_NE(core.err.find("--cpu"), std::string::npos) << core.err;
    const std::pair<const char*, const char*> options[] = {
        { "--serial usb", "--serial takes stdio, pty, tcp:PORT or none, not 'usb'" },
        { "--serial tcp:99999", "needs a port number from 0 to 65535, not '99999'" },
        { "--serial tcp:", "needs a port number" },
        { "--serial-charset ebcdic", "--serial-charset takes auto, latin1 or utf8, not 'ebcdic'" },
    };
    for (const auto& [option, message] : options) {
        SimRun r = test::run_sim(std::string("--headless --max-time 1s ") + option);
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    EXPECT_EQ(test::run_sim("--headless --script /nonexistent/x.scn").status, 2);
}

// The whole script is read before it runs: a malformed line keeps the lines above it from
// running (here a screenshot and a key press).
TEST(SimCli, MalformedScriptRunsNoneOfItsLines)
{
    std::string shot = test::temp_file("never.png");
    SimRun r = run_script("screenshot " + shot + "\nkey 1\nkey 12\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script.scn:3: '12' is not a key"), std::string::npos) << r.err;
    EXPECT_FALSE(std::ifstream(shot).good()) << "the screenshot of line 1 was taken";

    ASSERT_EQ(run_script("screenshot " + shot + "\nkey 1\n").status, 0);
    EXPECT_TRUE(std::ifstream(shot).good()) << "without the malformed line it is taken";
    std::remove(shot.c_str());
}

// Every input the run cannot use ends with exit 2 and a message that names the option,
// or the file and line; none of them may crash the simulator or end with 0 or 1.
TEST(SimCli, InputsTheRunCannotUseAreUsageErrorsNamingWhere)
{
    const std::string dir = test::scratch_dir();
    const std::string bad_segment = write_file("bad_segment.elf",
        test::as_string(test::elf_image({ { 1, 0x0c100000, std::vector<std::uint8_t>(64, 0), 16 } })));
    struct Case {
        std::string args;
        std::string message;
    };
    std::vector<Case> cases = {
        { "--headless --max-time abc", "--max-time: 'abc' is not a duration" },
        { "--headless --bounce -5ms", "--bounce: '-5ms' is not a duration" },
        { "--headless --script " + dir, "--script: " + dir + ": is a directory, not a script" },
        { "--headless --max-time 1s --uart-log /nonexistent/uart.txt",
            "--uart-log: /nonexistent/uart.txt: cannot be written" },
        { "--headless --script " + write_file("shot.scn", "wait 10ms\nscreenshot /nonexistent/shot.png\n"),
            "shot.scn:2: screenshot: /nonexistent/shot.png" },
        { "--headless --max-time 1s " + bad_segment,
            "segment 0 has 64 bytes in the file but only 16 in memory" },
    };
    // A full disk: every file opens, and what is written to it is lost at the first flush.
    for (std::string option : { "--uart-log", "--trace-mmio", "--trace-irq", "--profile", "--record" })
        cases.push_back({ "--headless --max-time 1s " + option + " /dev/full",
            option + ": /dev/full: cannot be written: No space left on device" });
    for (const Case& c : cases) {
        SimRun r = test::run_sim(c.args);
        EXPECT_EQ(r.status, 2) << c.args << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

// Whichever part of the run finds what the user got wrong (the command line, the image,
// an option's file, serial port 0's host end, the gdb server, the core), the run ends with
// exit status 2 and that message alone on standard error.
TEST(SimCli, EveryKindOfUserErrorEndsWithItsMessageAloneAndStatus2)
{
    const test::TakenPort port;
    const std::string elf = write_file("not_an_image.elf", "not an image");
    struct Case {
        std::string args, message;
    };
    std::vector<Case> cases = {
        { "--headless --no-such-option",
            "The following argument was not expected: --no-such-option\nRun with --help for more "
            "information." },
        { "--script x.scn", "--script runs headless; add --headless" },
        { "--headless --max-time 1s " + elf, elf + ": is not an ELF file" },
        { "--headless --max-time 1s --uart-log /nonexistent/uart.txt",
            "--uart-log: /nonexistent/uart.txt: cannot be written: No such file or directory" },
        { "--headless --max-time 1s --serial tcp:" + port.number(),
            "cannot listen on 127.0.0.1:" + port.number() + ": bind: Address already in use" },
        { "--headless --max-time 1s --gdb " + port.number(),
            "gdb server: cannot listen on 127.0.0.1:" + port.number() + ": Address already in use" },
    };
#ifndef S3CEV40_WITH_UNICORN
    cases.push_back({ "--headless --max-time 1s --cpu unicorn", "this build has no Unicorn core" });
#endif
    for (const Case& c : cases) {
        SimRun r = test::run_sim(c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, "s3cev40-sim: " + c.message + "\n") << c.args;
    }
}

// Every option that takes a number, and every kind of script field that does (durations
// and screen coordinates), given numbers out of form or range: exit 2, a short message
// naming the option, or the script's file and line. A duration of tens of thousands of
// digits once overflowed the stack, and one of 309 digits escaped as an internal error.
TEST(SimCli, BadNumbersInOptionsAndScriptsAreUsageErrorsNamingWhere)
{
    const std::string huge(100000, '1'), long_digits(400, '9'), deep(50000, '1');
    struct Option {
        std::string prefix, name;
        bool whole; // a fraction is refused too
    };
    // Each with a short run and gdb not waited for, should a bad number be taken.
    const Option options[] = { { "--max-time ", "--max-time", false },
        { "--max-time 1s --bounce ", "--bounce", false }, { "--max-time 1s --scale ", "--scale", true },
        { "--max-time 1s --gdb-continue --gdb ", "--gdb", true },
        { "--max-time 1s --serial tcp:", "--serial tcp:PORT", true } };
    for (const Option& option : options) {
        std::vector<std::string> values = { "''", "+1", "-1", "1e3", long_digits, huge };
        if (option.whole)
            values.push_back("1.5");
        for (const std::string& value : values) {
            SimRun r = test::run_sim("--headless " + option.prefix + value);
            SCOPED_TRACE(option.prefix + value.substr(0, 20));
            EXPECT_EQ(r.status, 2) << r.err.substr(0, 300);
            EXPECT_EQ(r.err.rfind("s3cev40-sim: " + option.name, 0), 0u) << r.err.substr(0, 300);
            EXPECT_LT(r.err.size(), 300u);
        }
    }
    for (const std::string& line : { "wait " + deep, "wait " + long_digits + "s", "key 1 hold " + long_digits,
             "button left hold " + deep + "ms", "wait-uart \"x\" timeout " + long_digits,
             "wait-text 0 0 \"A\" timeout " + huge, "expect-pixel " + huge + " 0 0",
             "expect-text 0 " + long_digits + " \"A\"" }) {
        SimRun r = run_script("wait 1ms\n" + line + "\n");
        SCOPED_TRACE(line.substr(0, 30));
        EXPECT_EQ(r.status, 2) << r.err.substr(0, 300);
        EXPECT_EQ(r.err.rfind("s3cev40-sim: ", 0), 0u) << r.err.substr(0, 300);
        EXPECT_NE(r.err.find("script.scn:2: "), std::string::npos) << r.err.substr(0, 300);
        EXPECT_LT(r.err.size(), 300u);
    }
}

TEST(SimCli, AHugeTokenIsCutInTheMessage)
{
    const std::string token(10 * 1000 * 1000, 'x');
    SimRun r = run_script("wait " + token + "\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("script.scn:1: 'xxxx"), std::string::npos) << r.err.substr(0, 200);
    EXPECT_LT(r.err.size(), 300u);
}

// An image without a symbol table runs; only the commands that read the screen need the
// firmware's font and frame buffer, and they say so.
TEST(SimCli, AnImageWithoutSymbolsRunsAndScreenChecksNameWhatIsMissing)
{
    const std::string image = S3CEV40_STRIPPED_ELF;
    std::string log = test::temp_file("stripped_uart.txt");
    SimRun boot = test::run_sim("--headless --max-time 1s --uart-log " + log + " " + image);
    EXPECT_EQ(boot.status, 0) << boot.err;
    EXPECT_EQ(read_file(log).substr(0, 31), std::string("\n\nAplicaci\xf3n\thecha por Tolvane\n"));

    for (const char* check :
        { "expect-text 20 50 \"INICIAR\" x2", "wait-text 20 50 \"INICIAR\" x2 timeout 1s" }) {
        SimRun r = run_script(std::string("wait 500ms\n") + check + "\n", image);
        EXPECT_EQ(r.status, 2) << check << ": " << r.err;
        EXPECT_NE(r.err.find("script.scn:2: the firmware image has no symbol font"), std::string::npos)
            << check << ": " << r.err;
    }
}

} // namespace
