// gdb-multiarch against a board run the way an IDE or CI starts one (standard input not a
// terminal): virtual time under gdb, how gdb hears that a run ended, the monitor commands
// that drive the board, and the memory map.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "gdb_client.h"
#include "harness.h"
#include "sim_process.h"

namespace {

using test::has;

// The virtual seconds `monitor time` printed last.
double virtual_seconds(const std::string& output)
{
    // Compiled once, as the function is called several times. The cycle and instruction counts
    // must be there for a match but are not captured.
    static const std::regex TIME(R"(virtual ([0-9.]+) s \(\d+ cycles\), \d+ instructions)");
    // Stays -1 if no time was printed, which fails the lower bounds the tests set rather than
    // passing for a time of 0.
    double seconds = -1;
    // Walks through each match and overwrites the result, so the last one wins when a session asks
    // for the time more than once.
    for (auto it = std::sregex_iterator(output.begin(), output.end(), TIME); it != std::sregex_iterator();
         ++it)
        seconds = std::stod((*it)[1]);
    return seconds;
}

// Each run has a block of its own, so the first simulator object is destroyed before the second
// starts.
TEST(GdbTime, WithoutAScriptVirtualTimeFollowsTheWallClockUnlessAskedForFullSpeed)
{
    {
        test::SimProcess sim(S3CEV40_SIM, { "--headless" });
        test::GdbRun gdb
            = test::run_gdb(sim.port(), test::firmware_elf(), { "continue", "monitor time" }, 3.0);
        const double seconds = virtual_seconds(gdb.output);
        EXPECT_GT(seconds, 0.0) << gdb.output;
        // The bound is loose on purpose of timing: 3 s of wall time should give a few virtual
        // seconds, and 60 leaves room for a slow machine while still far below full speed.
        EXPECT_LT(seconds, 60.0) << "3 s of wall time; at full speed it would be thousands\n" << gdb.output;
    }
    {
        test::SimProcess sim(S3CEV40_SIM, { "--headless", "--gdb-full-speed" });
        test::GdbRun gdb = test::run_gdb(
            sim.port(), test::firmware_elf(), { "continue", "monitor time", "print 6 * 7", "detach" }, 4.0);
        EXPECT_EQ(gdb.status, 0) << gdb.output;
        // Passing 600 virtual seconds shows two things: the run is not paced by the wall clock,
        // and the default limit of a headless run does not end it while gdb is attached.
        EXPECT_GT(virtual_seconds(gdb.output), 600.0) << "past the headless default limit\n" << gdb.output;
        // gdb numbers printed values from $1, so the first print of a session appears as $1 = 42.
        // An answer at all means that the connection outlived the long run.
        EXPECT_TRUE(has(gdb.output, R"(\$1 = 42)")) << "still connected\n" << gdb.output;
    }
}

TEST(GdbTime, AnEndOfTheRunIsAnExitGdbHearsTheReasonOf)
{
    const std::string script = test::temp_file("short.scn");
    // The temporary stream is closed at the end of this statement, so the script is complete on
    // disk before a simulator opens it.
    std::ofstream(script) << "wait 1s\n";
    struct Case {
        std::vector<std::string> args;
        std::string why;
    };
    // The reasons are put into search patterns below, so a new one must escape characters that are
    // special in a regular expression.
    const Case cases[] = {
        { { "--headless", "--gdb-full-speed", "--max-time", "2s" }, "--max-time 2s reached" },
        { { "--headless", "--script", script }, "the script ended" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        test::SimProcess sim(S3CEV40_SIM, c.args);
        test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(), { "continue" });
        EXPECT_EQ(gdb.status, 0) << gdb.output;
        EXPECT_TRUE(has(gdb.output, "s3cev40-sim: " + c.why)) << gdb.output;
        EXPECT_TRUE(has(gdb.output, R"(\[Inferior 1 \(Remote target\) exited normally\])")) << gdb.output;
        // The simulator must end by itself with status 0, matching the normal exit that gdb
        // reported above.
        EXPECT_EQ(sim.wait(30), 0) << sim.err();
        EXPECT_TRUE(has(sim.err(), c.why + "; gdb is told the board exited with status 0")) << sim.err();
    }
}

// Commands are sent while the core is halted, so virtual time stands still between them. That is
// why the expected recording has waits between press 1 and press left, but none between press
// left, the releases and the uart text. The second press left is refused and leaves no line.
TEST(GdbMonitor, InputsFromGdbReachTheFirmwareAndAreRecorded)
{
    const std::string recording = test::temp_file("from-gdb.scn");
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--gdb-full-speed", "--record", recording });
    // The order matters: the key goes down at the first stop, before the firmware reads it, and
    // delete clears that breakpoint so that the next continue runs on to the welcome screen.
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "break elegir_arranque",
            "continue",
            "delete",
            // Key 1 chooses the default start; the firmware scans it after the board runs again.
            "monitor key 1 hold 100ms",
            "break pantalla_bienvenida",
            "continue",
            "print (int)SCANCODE",
            "monitor press left",
            "monitor press left",
            "monitor release",
            "monitor uart \"hi\\n\"",
            "detach",
        });
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(pressed at virtual [0-9.]+ s, let go at [0-9.]+ s)")) << gdb.output;
    // It is number 2 although the first was deleted, because gdb does not reuse breakpoint
    // numbers.
    EXPECT_TRUE(has(gdb.output, R"(Breakpoint 2, .*pantalla_bienvenida)")) << gdb.output;
    // The newline in the pattern ends the number, so a value such as 10 or 16 does not pass for 1.
    EXPECT_TRUE(has(gdb.output, R"(\$1 = 1\n)")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(monitor press: the left button is already held)")) << gdb.output;
    // The recording is read only after this wait; the status it returns is not checked.
    sim.wait(0);
    // Every input went through the board's one entrance, which the recording listens to.
    const std::string recorded = test::read_file(recording);
    // `release` lets go of key 1 too, before its hold ends.
    EXPECT_TRUE(has(recorded, R"(\npress 1\n(wait \S+\n)+press left\nrelease 1\nrelease left\nuart "hi\\n")"))
        << recorded;
}

// One session mixes refused commands with good ones, so the later answers also show that a refusal
// does not upset the connection. The core is never continued, which lets the state be compared
// with fixed reset values.
TEST(GdbMonitor, EachCommandIsListedBadArgumentsGetAMessageAndTheBoardIsShown)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless" });
    const std::string picture = test::temp_file("from-gdb.png");
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "monitor help",
            "monitor key x",
            "monitor key 5 hold",
            "monitor button middle",
            "monitor uart hello",
            "monitor speed fast",
            "monitor reset later",
            "monitor frobnicate",
            "monitor screenshot /nonexistent/dir/board.png",
            "monitor screenshot " + picture,
            "monitor time",
            "monitor info",
            "monitor regs",
            "printf \"sp=%08x\\n\", $sp",
            "monitor speed",
            "print 6 * 7",
        });
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    // Looks for a line indented by two spaces that starts with the whole command name and has a
    // description after two more spaces. The word boundary keeps a longer name from standing in
    // for a shorter one.
    for (const char* command : { "help", "halt", "reset", "time", "info", "regs", "key", "button", "press",
             "release", "uart", "screenshot", "speed" })
        EXPECT_TRUE(has(gdb.output, std::string("\n  ") + command + R"(\b[^\n]*  \S)"))
            << command << gdb.output;
    for (const char* message :
        { R"(monitor key: 'x' is not a hexadecimal digit)",
            R"(monitor key: usage: key HEX \[hold DURATION\])", R"(monitor button: 'middle' is not a button)",
            R"(monitor uart: the text must be in double quotes)",
            R"(monitor speed: usage: speed \[full\|real\])", R"(monitor reset: usage: reset \[run\|halt\])",
            R"(unknown monitor command 'frobnicate')",
            R"(monitor screenshot: /nonexistent/dir/board.png: )" })
        EXPECT_TRUE(has(gdb.output, message)) << message << "\n" << gdb.output;
    // A PNG file starts with the byte 0x89 and the letters PNG. The escape ends after 89 because P
    // is not a hex digit.
    EXPECT_EQ(test::read_file(picture).substr(0, 4), "\x89PNG");
    // Nothing has run, so both counters are still 0, and the refused reset and inputs before it
    // have not moved them.
    EXPECT_TRUE(has(gdb.output, R"(virtual 0\.000000 s \(0 cycles\), 0 instructions)")) << gdb.output;
    // An ARM core comes out of reset like this: supervisor mode, ARM state, both interrupts
    // masked, and pc at the reset vector 0.
    EXPECT_TRUE(has(gdb.output, R"(core: SVC mode, ARM, IRQ masked, FIQ masked, pc 0x00000000)"))
        << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(\n  UART0 +0x01d00000-0x01d0[0-9a-f]{4} )")) << gdb.output;
    // The banked SVC stack pointer is the one gdb shows in SVC mode.
    std::smatch sp;
    // An assertion, not an expectation, because the next check reads the captured group.
    ASSERT_TRUE(std::regex_search(gdb.output, sp, std::regex(R"(sp=([0-9a-f]{8}))"))) << gdb.output;
    EXPECT_TRUE(has(gdb.output, "\nSVC: sp 0x" + sp[1].str() + " lr 0x[0-9a-f]{8} spsr 0x")) << gdb.output;
    // FIQ mode has its own r8 to r14, so its line and the user one start at r8; the other modes
    // bank just sp and lr, so theirs start at sp.
    for (const char* mode : { "USR/SYS: r8 ", "FIQ: r8 ", "IRQ: sp ", "ABT: sp ", "UND: sp " })
        EXPECT_TRUE(has(gdb.output, std::string("\n") + mode)) << mode << gdb.output;
    // Started without --gdb-full-speed, the board reports real time, and the refused speed fast
    // has not changed that.
    EXPECT_TRUE(has(gdb.output, R"(\nreal time\n)")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(\$1 = 42)")) << "the connection stayed\n" << gdb.output;
}

TEST(GdbMemoryMap, RomIsReadOnlyWithHardwareBreakpointsAndDeviceRegistersStayReadable)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--gdb-full-speed" });
    // info mem comes first to show the map by which gdb then chooses the kind of breakpoint for
    // the ROM address. delete removes it before the board is left to run on.
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "info mem",
            "break *0x36c", // the ROM monitor's handler of the clock tick
            "maint info breakpoints",
            "continue",
            "print/x $pc",
            "delete",
            "x/wx 0x01e0000c", // INTMSK
            "detach",
        });
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    // The upper bounds are exclusive: 0x00200000 is 2 MB of ROM, and 0x0c000000 to 0x0c800000 is 8
    // MB of RAM.
    EXPECT_TRUE(has(gdb.output, R"(0x00000000 0x00200000 ro)")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(0x0c000000 0x0c800000 rw)")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(0x10000000 0x10004800 rw)")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(0x01e00000 0x01e000[0-9a-f]{2} rw)")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(automatically using hardware breakpoints for read-only addresses)"))
        << gdb.output;
    // Stopping with pc at the very address shows that the breakpoint in read-only memory is hit,
    // not merely accepted.
    EXPECT_TRUE(has(gdb.output, R"(\$1 = 0x36c)")) << gdb.output;
    // gdb prints the address without its leading zero. Only the form of the value is checked,
    // since the register's contents depend on how far the firmware got.
    EXPECT_TRUE(has(gdb.output, R"(0x1e0000c:\s+0x[0-9a-f]{8})")) << gdb.output;
}

} // namespace
