// The traces with names: --trace-irq lists each exception entry with its source and the
// PC's symbol, and each return with the cycles spent in the handler; --trace-mmio lines
// end with the symbol of the PC that made the access. Small images assembled here raise
// an exception in ARM or in Thumb state.
#include <gtest/gtest.h>

#include <regex>

#include "assembled_image.h"
#include "sim_process.h"
#include "sim_run.h"

namespace {

TEST(Traces, ExceptionsAndDeviceAccessesNameTheirCode)
{
    std::string irq = test::temp_file("irq.txt"), mmio = test::temp_file("mmio.txt");
    std::string command = std::string(S3CEV40_SIM) + " --headless --max-time 2.5s --trace-irq " + irq
        + " --trace-mmio " + mmio + " </dev/null >/dev/null 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);

    // The clock tick comes once a second (64000000 cycles) while main waits for a key.
    std::string exceptions = test::read_file(irq);
    std::regex entry(
        R"((\d+) enter IRQ BIT_TICK pc 0x0c1[0-9a-f]{5} keypad_wait_any_keydown\+0x[0-9a-f]+\n(\d+) return IRQ BIT_TICK after (\d+)\n)");
    auto first = std::sregex_iterator(exceptions.begin(), exceptions.end(), entry);
    std::vector<std::smatch> ticks(first, std::sregex_iterator());
    ASSERT_EQ(ticks.size(), 2u) << exceptions;
    for (const std::smatch& tick : ticks) {
        unsigned long long entered = std::stoull(tick[1]), returned = std::stoull(tick[2]);
        EXPECT_EQ(entered % 64000000, 0u) << tick.str();
        EXPECT_GT(returned, entered);
        EXPECT_EQ(std::stoull(tick[3]), returned - entered) << tick.str();
    }

    // sys_init's second store masks every interrupt source.
    EXPECT_TRUE(std::regex_search(test::read_file(mmio),
        std::regex(R"(\n\d+ 0x0c1[0-9a-f]{5} INTMSK 4 0xffffffff W sys_init\+0x[0-9a-f]+\n)")));
}

// An image whose handler for undefined instructions and SWIs returns past the one that
// raised it (movs pc, lr); `instruction` is at 0x0c100040 (`raising`) and runs in Thumb
// state or in ARM state; after it the image waits.
std::string assemble_raising(const std::string& instruction, bool thumb)
{
    return test::assemble_image(std::string("    .syntax unified\n    .arm\n    .text\n    .global main\n"
                                            "main:\n"
                                            "    ldr r1, =return_past\n"
                                            "    ldr r0, =0x0c7fff04\n" // the undefined instruction's slot
                                            "    str r1, [r0]\n"
                                            "    str r1, [r0, #4]\n" // the SWI's
                                            "    ldr r2, =raising + ")
            + (thumb ? "1" : "0")
            + "\n    bx r2\n"
              "    .ltorg\n    .org 0x40\n"
            + (thumb ? "    .thumb\n" : "") + "raising:\n    " + instruction
            + "\n"
              "after:\n    b after\n"
              "    .arm\n    .align 2\n"
              "return_past:\n    movs pc, lr\n",
        "raising");
}

// On both cores the entry names the instruction that raised the exception, in either
// state, and the handler's return past it is seen as the return.
TEST(Traces, AnExceptionIsTracedAtTheInstructionThatRaisedItAndAtItsReturn)
{
    struct Case {
        const char* instruction;
        bool thumb;
        const char* kind;
    };
    const Case cases[] = {
        { ".word 0xe7f000f0", false, "UND" },
        { "svc #0", false, "SWI" },
        { ".short 0xde00", true, "UND" },
        { "svc #0", true, "SWI" },
    };
    for (const Case& c : cases) {
        const std::string elf = assemble_raising(c.instruction, c.thumb);
        for (const char* core : { "interpreter", "unicorn" }) {
            SCOPED_TRACE(std::string(core) + (c.thumb ? ", Thumb: " : ", ARM: ") + c.instruction);
            const std::string irq = test::temp_file("irq.txt");
            test::SimRun run = test::run_sim(
                "--headless --max-time 10ms --cpu " + std::string(core) + " --trace-irq " + irq + " " + elf);
            ASSERT_EQ(run.status, 0) << run.err;
            const std::string trace = test::read_file(irq);
            const std::string kind = std::string(c.kind) + " -";
            EXPECT_TRUE(std::regex_search(trace,
                std::regex("^#[^\n]*\n\\d+ enter " + kind + " pc 0x0c100040 raising\n\\d+ return " + kind
                    + " after \\d+\n$")))
                << trace;
        }
    }
}

} // namespace
