// Faults that speak: small images assembled here make the firmware fault; the simulator
// names the fault, its PC and symbol, and the access; --stop-on-fault ends the run with
// its own status, or halts the core for gdb with the fault's signal.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>

#include "gdb_client.h"
#include "sim_process.h"
#include "sim_run.h"

namespace {

// main installs a trap for aborts and undefined instructions (unless told not to), then
// makes the access at `faulting`, placed at 0x0c100040.
std::string assemble(const std::string& faulting, bool install_trap = true)
{
    std::string source = test::temp_file("fault.S"), object = test::temp_file("fault.o"),
                elf = test::temp_file("fault.elf");
    std::ofstream(source) << "    .syntax unified\n    .arm\n    .text\n    .global main\n"
                             "main:\n"
                          << (install_trap ? "    ldr r1, =trap\n"
                                             "    ldr r0, =0x0c7fff10\n    str r1, [r0]\n"
                                             "    ldr r0, =0x0c7fff04\n    str r1, [r0]\n"
                                           : "")
                          << "    ldr r0, =0x08000000\n    b bad_access\n"
                             "    .ltorg\n    .org 0x40\n"
                             "bad_access:\n    "
                          << faulting
                          << "\n    b .\n"
                             "trap:\n    b trap\n";
    std::string command = std::string(ARM_AS) + " -mcpu=arm7tdmi -o " + object + " " + source + " && "
        + ARM_LD + " -Ttext=0x0c100000 -e main -o " + elf + " " + object;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot assemble the test image");
    return elf;
}

int count(const std::string& text, const std::string& part)
{
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

TEST(FaultReport, EachFaultIsNamedOnceWithItsPcSymbolAndAccess)
{
    struct Case {
        const char* instruction;
        bool install_trap;
        std::string line;
    };
    const Case cases[] = {
        { "ldr r1, [r0]", true,
            R"(fault: data abort at [0-9.]+ s, pc 0x0c100040 \(bad_access\), read of 4 bytes at 0x08000000)" },
        { "strb r1, [r0, #3]", true,
            R"(fault: data abort at [0-9.]+ s, pc 0x0c100040 \(bad_access\), write of 1 byte at 0x08000003)" },
        { ".word 0xe7f000f0", true,
            R"(fault: undefined instruction at [0-9.]+ s, pc 0x0c100040 \(bad_access\))" },
        // No trap installed: the monitor jumps through the empty slot to 0, and the image
        // faults again after that reset: still one line.
        { "ldr r1, [r0]", false,
            R"(fault: data abort through handler slot 0x0c7fff10, which holds no code \(0x00000000\) at [0-9.]+ s, pc 0x0c100040 \(bad_access\), read of 4 bytes at 0x08000000)" },
    };
    for (const Case& c : cases) {
        test::SimRun run
            = test::run_sim("--headless --max-time 100ms " + assemble(c.instruction, c.install_trap));
        EXPECT_EQ(run.status, 0) << c.instruction << "\n" << run.err;
        std::smatch match;
        ASSERT_TRUE(std::regex_search(run.err, match, std::regex(c.line))) << c.instruction << "\n"
                                                                           << run.err;
        EXPECT_EQ(count(run.err, match.str()), 1) << c.instruction << "\n" << run.err;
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
