// gdb-multiarch against the virtual board's gdb server, with the firmware image: the
// debugging a person does, checked in gdb's own output.
#include <gtest/gtest.h>

#include "gdb_client.h"
#include "harness.h"
#include "sim_process.h"

namespace {

using test::has;

TEST(GdbSession, BreakReadStepIntoAndOutOfACallResetThenDetach)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--max-time", "600s" });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "break lcd_init",
            "continue",
            "print (int)($pc == lcd_init)",
            "print/x $cpsr & 0x1f",
            "print (int)(*(unsigned *)0x0c7fff04 == (unsigned)isr_UNDEF_dummy)",
            "finish",
            "step",
            "bt 1",
            "finish",
            "monitor reset halt",
            "maintenance flush register-cache",
            "print/x $pc",
            "print/x $cpsr",
            "continue",
            "detach",
        });
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(Breakpoint 1, lcd_init \(\))")) << gdb.output;
    // At the function, in SVC mode, with the handler table filled by sys_init.
    EXPECT_TRUE(has(gdb.output, R"(\$1 = 1\n\$2 = 0x13\n\$3 = 1\n)")) << gdb.output;
    // Out of lcd_init to its caller, into the next call (lcd_clear) and out of it again.
    EXPECT_TRUE(has(gdb.output,
        R"(iniciar_placa \(\) at .*main\.cpp:28\n28\s+lcd_clear\(\);\nlcd_clear \(\) at .*\n.*\n#0 +lcd_clear \(\) at .*\n.*iniciar_placa \(\) at .*main\.cpp:29\n)"))
        << gdb.output;
    // A reset puts the core at the reset vector in SVC mode with IRQ and FIQ off, and
    // the run from there meets the breakpoint again.
    EXPECT_TRUE(has(gdb.output, R"(\$4 = 0x0\n\$5 = 0xd3\n\nBreakpoint 1, lcd_init \(\))")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(detached)")) << gdb.output;
    EXPECT_TRUE(sim.running()) << "the board runs on after detach";
}

TEST(GdbSession, BreakpointInTheKeypadHandlerAndAWatchOnTheKeyFlag)
{
    // Boots to the key press that starts the sale, then presses 5 on the menu.
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--script", test::menu_key_script("4s", "1s") });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        {
            "break isr_keypad",
            "continue",
            "print/x $cpsr & 0x1f",
            "stepi",
            "print (int)($pc == (unsigned)isr_keypad + 4)",
            "delete",
            "watch PULSADO",
            "continue",
            "x/i $pc - 4",
            "print SCANCODE",
            "delete",
            "detach",
        });
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(Breakpoint 1, isr_keypad \(\))")) << gdb.output;
    // In the handler, in IRQ mode; a step moves one instruction.
    EXPECT_TRUE(has(gdb.output, R"(\$1 = 0x12\n(.*\n)*\$2 = 1\n)")) << gdb.output;
    EXPECT_TRUE(
        has(gdb.output, R"(Hardware watchpoint 2: PULSADO\n+Old value = 0 '\\000'\nNew value = 1 '\\001')"))
        << gdb.output;
    // The watch stops just after the store, not an instruction later: gdb steps over the
    // access itself once the board reports it.
    EXPECT_TRUE(
        has(gdb.output, R"(New value = 1 '\\001'\n(.*\n)*\s+0x[0-9a-f]+ <isr_keypad\(\)\+[0-9]+>:\s+strb)"))
        << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(\$3 = 5 '\\005')")) << gdb.output;
    EXPECT_EQ(sim.wait(60), 0) << sim.err();
}

TEST(GdbSession, CtrlCInterruptsARunningBoard)
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--max-time", "100000s" });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        { "continue", "print (int)($pc >= (unsigned)main && $pc < 0x0c200000)", "detach" }, 1.0);
    EXPECT_EQ(gdb.status, 0) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(Program received signal SIGINT)")) << gdb.output;
    EXPECT_TRUE(has(gdb.output, R"(\$1 = 1)")) << gdb.output;
}

} // namespace
