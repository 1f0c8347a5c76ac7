// Faults that speak: small images assembled here make the firmware fault, in ARM or Thumb
// state; on either core the simulator names the fault, its PC and symbol, and the access;
// --stop-on-fault ends the run with its own status, or halts the core for gdb with the
// fault's signal.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "assembled_image.h"
#include "gdb_client.h"
#include "sim_process.h"
#include "sim_run.h"

namespace {

enum class State { ARM, THUMB };

// main installs a trap for aborts and undefined instructions (unless told not to), then
// makes the access at `faulting`, placed at 0x0c100040 and run in `state`, with r0 at an
// address where nothing is.
std::string assemble(const std::string& faulting, bool install_trap = true, State state = State::ARM)
{
    const bool thumb = state == State::THUMB;
    return test::assemble_image(std::string("    .syntax unified\n    .arm\n    .text\n    .global main\n"
                                            "main:\n")
            + (install_trap ? "    ldr r1, =trap\n"
                              "    ldr r0, =0x0c7fff10\n    str r1, [r0]\n"
                              "    ldr r0, =0x0c7fff04\n    str r1, [r0]\n"
                            : "")
            + "    ldr r0, =0x08000000\n"
              "    ldr r2, =bad_access + "
            + (thumb ? "1" : "0")
            + "\n    bx r2\n"
              "    .ltorg\n    .org 0x40\n"
            + (thumb ? "    .thumb\n" : "") + "bad_access:\n    " + faulting
            + "\n    b .\n"
              "    .arm\n    .align 2\n"
              "trap:\n    b trap\n",
        "fault");
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

// Each case on both cores: the PC is the faulting instruction's in either state, though
// the link value each kind of exception writes lies a different distance past it.
TEST(FaultReport, EachFaultIsNamedOnceWithItsPcSymbolAndAccess)
{
    struct Case {
        const char* instruction;
        bool install_trap;
        State state;
        std::string line;
    };
    const Case cases[] = {
        { "ldr r1, [r0]", true, State::ARM,
            R"(fault: data abort at [0-9.]+ s, pc 0x0c100040 \(bad_access\), read of 4 bytes at 0x08000000, where nothing answers \(the real board reads junk instead of aborting\))" },
        { "strb r1, [r0, #3]", true, State::ARM,
            R"(fault: data abort at [0-9.]+ s, pc 0x0c100040 \(bad_access\), write of 1 byte at 0x08000003, where nothing answers \(the real board loses the store instead of aborting\))" },
        { ".word 0xe7f000f0", true, State::ARM,
            R"(fault: undefined instruction at [0-9.]+ s, pc 0x0c100040 \(bad_access\))" },
        // No trap installed: the monitor jumps through the empty slot to 0, and the image
        // faults again after that reset: still one line.
        { "ldr r1, [r0]", false, State::ARM,
            R"(fault: data abort through handler slot 0x0c7fff10, which holds no code \(0x00000000\) at [0-9.]+ s, pc 0x0c100040 \(bad_access\), read of 4 bytes at 0x08000000, where nothing answers \(the real board reads junk instead of aborting\))" },
        // The image never fills the SWI slot.
        { "svc #0", true, State::ARM,
            R"(fault: software interrupt through handler slot 0x0c7fff08, which holds no code \(0x00000000\) at [0-9.]+ s, pc 0x0c100040 \(bad_access\))" },
        { ".short 0xde00", true, State::THUMB,
            R"(fault: undefined instruction at [0-9.]+ s, pc 0x0c100040 \(bad_access\))" },
        { "svc #0", true, State::THUMB,
            R"(fault: software interrupt through handler slot 0x0c7fff08, which holds no code \(0x00000000\) at [0-9.]+ s, pc 0x0c100040 \(bad_access\))" },
        { "ldr r1, [r0]", true, State::THUMB,
            R"(fault: data abort at [0-9.]+ s, pc 0x0c100040 \(bad_access\), read of 4 bytes at 0x08000000, where nothing answers \(the real board reads junk instead of aborting\))" },
    };
    for (const Case& c : cases) {
        const std::string elf = assemble(c.instruction, c.install_trap, c.state);
        for (const char* core : { "interpreter", "unicorn" }) {
            SCOPED_TRACE(
                std::string(core) + (c.state == State::THUMB ? ", Thumb: " : ", ARM: ") + c.instruction);
            test::SimRun run
                = test::run_sim("--headless --max-time 100ms --cpu " + std::string(core) + " " + elf);
            EXPECT_EQ(run.status, 0) << run.err;
            std::smatch match;
            if (!std::regex_search(run.err, match, std::regex(c.line))) {
                ADD_FAILURE() << "no line " << c.line << " in:\n" << run.err;
                continue;
            }
            EXPECT_EQ(count(run.err, match.str()), 1) << run.err;
        }
    }
}

// A jump to where nothing is, in each state on each core: the fault line names the fetch
// with the width of the state's instructions, and the PC, far from every symbol, bare
// (it was once named after the last label below it, hundreds of megabytes away). Our
// core also reports the fetch as an access no model knows.
TEST(FaultReport, AFetchFromNowhereIsNamedAsAFetchOfItsWidthWithABarePc)
{
    for (State state : { State::ARM, State::THUMB }) {
        const bool thumb = state == State::THUMB;
        const std::string elf
            = test::assemble_image(std::string("    .text\n    .global main\nmain:\n"
                                               "    ldr r1, =trap\n    ldr r0, =0x0c7fff0c\n"
                                               "    str r1, [r0]\n    ldr r2, =0x08000000 + ")
                    + (thumb ? "1" : "0") + "\n    bx r2\ntrap:\n    b trap\n    .ltorg\n",
                thumb ? "fetch_thumb" : "fetch_arm");
        const std::string width = thumb ? "2" : "4";
        for (const char* core : { "interpreter", "unicorn" }) {
            SCOPED_TRACE(std::string(core) + (thumb ? ", Thumb" : ", ARM"));
            test::SimRun run
                = test::run_sim("--headless --max-time 10ms --cpu " + std::string(core) + " " + elf);
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(std::regex_search(run.err,
                std::regex("s3cev40-sim: fault: prefetch abort at [0-9.]+ s, pc 0x08000000, fetch of " + width
                    + " bytes at 0x08000000\n")))
                << run.err;
            if (std::string(core) == "interpreter") {
                EXPECT_NE(run.err.find("board: fetch of " + width
                              + " bytes at 0x08000000, which no device model knows (pc 0x08000000)\n"),
                    std::string::npos)
                    << run.err;
            }
        }
    }
}

TEST(FaultReport, AnInterruptThroughAnEmptySlotNamesItsSource)
{
    // The clock tick unmasked in vectored mode with IRQs on, and no handler in its slot.
    std::string elf
        = assemble("ldr r0, =0x01d7008c\n    mov r1, #0x80\n    strb r1, [r0]\n" // TICNT: tick on
                   "    ldr r0, =0x01e0000c\n    ldr r1, =0x03efffff\n    str r1, [r0]\n" // INTMSK
                   "    ldr r0, =0x01e00000\n    mov r1, #1\n    str r1, [r0]\n" // INTCON: vectored
                   "    msr cpsr_c, #0x53\n"
                   "wait:\n    b wait\n    .ltorg",
            false);
    test::SimRun run = test::run_sim("--headless --max-time 100ms " + elf);
    EXPECT_TRUE(std::regex_search(run.err,
        std::regex(
            R"(fault: IRQ BIT_TICK through handler slot 0x0c7fff70, which holds no code \(0x00000000\) at [0-9.]+ s, pc 0x0c1000[0-9a-f]{2} \(wait\))")))
        << run.err;
}

TEST(FaultReport, StopOnFaultEndsAHeadlessRunWithStatusFour)
{
    test::SimRun run = test::run_sim("--headless --max-time 10s --stop-on-fault " + assemble("ldr r1, [r0]"));
    EXPECT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(count(run.err, "fault: data abort"), 1) << run.err;
}

// Sends 'x' on serial port 0 and makes device accesses (so every output file of a run
// has something to write), runs a few milliseconds, then faults.
std::string assemble_sending_then_faulting()
{
    return assemble("ldr r2, =0x01d20028\n    mov r3, #0x28\n    str r3, [r2]\n" // PCONE: TxD0, RxD0
                    "    ldr r2, =0x01d00000\n    mov r3, #3\n    str r3, [r2]\n" // ULCON0: 8N1
                    "    mov r3, #5\n    str r3, [r2, #4]\n" // UCON0: polled transmit and receive
                    "    mov r3, #'x'\n    strb r3, [r2, #0x20]\n" // UTXH0
                    "    ldr r2, =200000\n"
                    "delay:\n    subs r2, r2, #1\n    bne delay\n"
                    "    ldr r1, [r0]\n    .ltorg");
}

// The files of a run that a fault stops are closed and checked as at a normal end: what
// was written is kept, a recording ends at the fault, and a file that lost data is named.
TEST(FaultReport, StopOnFaultClosesAndChecksEveryOutputFile)
{
    const std::string elf = assemble_sending_then_faulting();
    const std::string script = test::temp_file("inputs.scn"), recording = test::temp_file("recorded.scn"),
                      log = test::temp_file("uart.txt");
    std::ofstream(script) << "press 1\nwait 1ms\nrelease 1\nwait 10s\n";
    test::SimRun run = test::run_sim("--headless --stop-on-fault --script " + script + " --record "
        + recording + " --uart-log " + log + " " + elf);
    ASSERT_EQ(run.status, 4) << run.err;
    EXPECT_EQ(test::read_file(log), "x");
    const std::string recorded = test::read_file(recording);
    EXPECT_TRUE(
        std::regex_search(recorded, std::regex("\npress 1\nwait 0\\.001s\nrelease 1\nwait [0-9.]+s\n$")))
        << recorded;
    // The last wait reaches the fault: the replay faults too (without it, it ends at the release).
    test::SimRun replay = test::run_sim("--headless --stop-on-fault --script " + recording + " " + elf);
    EXPECT_EQ(replay.status, 4) << recorded << replay.err;

    // A full disk: the run still ends with the fault's status, and says which file lost data.
    for (std::string option : { "--record", "--uart-log", "--trace-mmio", "--trace-irq", "--profile" }) {
        test::SimRun full
            = test::run_sim("--headless --max-time 10s --stop-on-fault " + option + " /dev/full " + elf);
        EXPECT_EQ(full.status, 4) << option << ": " << full.err;
        EXPECT_NE(full.err.find(option + ": /dev/full: cannot be written: No space left on device"),
            std::string::npos)
            << option << ": " << full.err;
    }
}

TEST(FaultReport, StopOnFaultHaltsForGdbWithTheFaultsSignal)
{
    struct Case {
        const char* instruction;
        const char* signal;
    };
    for (const Case& c : { Case { "ldr r1, [r0]", "SIGSEGV" }, Case { ".word 0xe7f000f0", "SIGILL" } }) {
        std::string elf = assemble(c.instruction);
        test::SimProcess board(S3CEV40_SIM, { "--headless", "--max-time", "10s", "--stop-on-fault", elf });
        test::GdbRun gdb = test::run_gdb(board.port(), elf, { "continue", "print/x $pc", "detach" });
        EXPECT_TRUE(
            std::regex_search(gdb.output, std::regex(std::string("Program received signal ") + c.signal)))
            << gdb.output;
        EXPECT_TRUE(std::regex_search(gdb.output, std::regex(R"(\$1 = 0xc100040)"))) << gdb.output;
    }
}

} // namespace
