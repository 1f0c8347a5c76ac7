// s3cev40-sim as a user runs it: exit statuses, messages and the serial log.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>

namespace {

// Runs the simulator binary through the shell and checks its exit status, its stderr and, for the
// boot test, the serial log it leaves. Scripts and images are written to temporary files first,
// then named on the command line; what comes back is the status and the whole stderr text. Runs in
// one process share the same stderr and script files, so they must go one after another. The tests
// tell apart status 0 for success, 1 for a script that fails as it runs and 2 for input refused as
// malformed.
struct Result {
    int status;
    std::string err;
};

std::string temp_path(const std::string& name)
{
    // The process id keeps test processes running side by side from overwriting each other's
    // files.
    return ::testing::TempDir() + "sim_cli_" + std::to_string(getpid()) + "_" + name;
}

std::string write_file(const std::string& name, const std::string& text)
{
    std::string path = temp_path(name);
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // simulator opens the file.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The shell splits args into words, so options and paths go in as one string. The redirection
// truncates the stderr file, so no text from an earlier run remains.
Result sim(const std::string& args)
{
    std::string err_path = temp_path("stderr");
    std::string command = std::string(S3CEV40_SIM) + " " + args + " </dev/null >/dev/null 2>" + err_path;
    int raw = std::system(command.c_str());
    // A command that did not exit normally gives -1, which matches none of the statuses expected
    // here.
    return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err_path) };
}

Result run_script(const std::string& script, const std::string& extra = "")
{
    return sim("--headless " + extra + " --script " + write_file("script.scn", script));
}

TEST(SimCli, BootPrintsTheBannerToTheSerialLog)
{
    std::string log = temp_path("uart.txt");
    Result r = sim("--headless --max-time 1s --uart-log " + log);
    EXPECT_EQ(r.status, 0) << r.err;
    // The banner is 31 bytes because the accented letter is the single byte 0xf3; in UTF-8 it
    // would take two.
    EXPECT_EQ(read_file(log).substr(0, 31), std::string("\n\nAplicaci\xf3n\thecha por Tolvane\n"));
    // Virtual time must be exact, while wall time and the instruction count may vary. The summary
    // must be the last line.
    EXPECT_TRUE(
        std::regex_search(r.err, std::regex(R"(virtual 1\.000 s, wall [0-9.]+ s, [0-9]+ instructions\n$)")))
        << r.err;
}

TEST(SimCli, GoodScriptRunsToItsEnd)
{
    // The wait after quit would keep the run going for 1000 virtual seconds if quit did not end
    // the script.
    Result r = run_script(
        "# boot\nwait-uart \"hecha por Tolvane\\n\" timeout 2s\nwait 200ms\nuart \"x\"\nquit\nwait 1000s\n");
    EXPECT_EQ(r.status, 0) << r.err;
}

TEST(SimCli, FailuresNameTheScriptLine)
{
    Result segs = run_script("wait 10ms\nexpect-segs 5\n");
    EXPECT_EQ(segs.status, 1);
    EXPECT_NE(segs.err.find("script.scn:2: seven-segment display: expected 5"), std::string::npos)
        << segs.err;

    Result timeout = run_script("wait-uart \"never sent\" timeout 1s\n");
    EXPECT_EQ(timeout.status, 1);
    EXPECT_NE(timeout.err.find("script.scn:1: timed out after 1s"), std::string::npos) << timeout.err;

    // --max-time ends the wait before its own timeout, and the message says so.
    Result cut_uart = run_script("wait-uart \"never sent\" timeout 100s\n", "--max-time 1s");
    EXPECT_EQ(cut_uart.status, 1);
    EXPECT_NE(
        cut_uart.err.find("script.scn:1: --max-time (virtual 1.000 s) reached after"), std::string::npos)
        << cut_uart.err;
    EXPECT_NE(cut_uart.err.find("of the 100s timeout waiting for \"never sent\""), std::string::npos)
        << cut_uart.err;
    // The first wait uses 0.5 s of the 1.5 s limit, leaving 1.000 s for the second; the 2m timeout
    // is reported as 120 s.
    Result cut_text = run_script("wait 500ms\nwait-text 0 0 \"Q\" timeout 2m\n", "--max-time 1.5s");
    EXPECT_EQ(cut_text.status, 1);
    EXPECT_NE(cut_text.err.find(
                  "script.scn:2: --max-time (virtual 1.500 s) reached after 1.000 s of the 120 s timeout"),
        std::string::npos)
        << cut_text.err;

    Result max_time = run_script("wait 10s\n", "--max-time 2s");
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
        Result r = run_script(script);
        EXPECT_EQ(r.status, 2) << script;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    // The time limit keeps the run short should the file be accepted after all.
    Result elf = sim("--headless --max-time 1s " + write_file("bad.elf", "not an image"));
    EXPECT_EQ(elf.status, 2);
    EXPECT_NE(elf.err.find("bad.elf: is not an ELF file"), std::string::npos) << elf.err;
    EXPECT_EQ(sim("--headless --no-such-option").status, 2);
    const std::pair<const char*, const char*> options[] = {
        { "--serial usb", "--serial takes stdio, pty, tcp:PORT or none, not 'usb'" },
        { "--serial tcp:99999", "needs a port number from 0 to 65535, not '99999'" },
        { "--serial tcp:", "needs a port number" },
        { "--serial-charset ebcdic", "--serial-charset takes auto, latin1 or utf8, not 'ebcdic'" },
    };
    for (const auto& [option, message] : options) {
        Result r = sim(std::string("--headless --max-time 1s ") + option);
        EXPECT_EQ(r.status, 2) << option;
        EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
    }
    EXPECT_EQ(sim("--headless --script /nonexistent/x.scn").status, 2);
}

} // namespace
