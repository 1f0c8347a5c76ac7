// expect-mem, wait-mem, expect-reg and wait-reg against a small program that counts a
// variable up and then sets registers: the values they pass on, the messages of the ones
// that fail, the errors of lines that cannot be run, and the malformed lines.
#include <gtest/gtest.h>

#include "assembled_image.h"
#include "harness.h"
#include "scenario/scenario.h"

namespace {

// counter counts to 1000, then done is set to 1, r4 to 0x1234 and the flags to Z and C.
const char* const PROGRAM = R"(
    .syntax unified
    .arm
    .text
    .global main
main:
    ldr r0, =counter
    ldr r1, =1000
count:
    ldr r2, [r0]
    add r2, r2, #1
    str r2, [r0]
    cmp r2, r1
    bne count
    ldr r0, =done
    mov r1, #1
    strb r1, [r0]
    ldr r4, =0x1234
    cmp r0, r0
    b .
    .ltorg
    .data
    .global counter, done, minus_two
counter: .word 0
minus_two: .short -2
done: .byte 0
)";

// Runs a small assembled program on a board and checks its memory and registers through script
// commands. The constructor loads the monitor and the program, but nothing executes until a script
// waits, so a test first waits for done before it relies on the final counter. run() parses a
// script and executes it on the shared runner, leaving the board where the last line stopped. A
// check that does not hold returns a message, while a line that cannot be evaluated throws.
class MemoryCommands : public ::testing::Test {
protected:
    MemoryCommands()
    {
        board::BoardConfig config;
        config.monitor_elf = test::monitor_elf();
        config.firmware_elf = test::assemble_image(PROGRAM, "counter");
        // Created in the constructor's body because the configuration, including the freshly
        // assembled image, has to be filled in first.
        board = std::make_unique<board::Board>(config);
        runner = std::make_unique<scenario::Runner>(*board, board->cycles_from_seconds(60));
    }

    // Runs the script's lines; the first failure's message, "" when all passed.
    std::string run(const std::string& script)
    {
        // Exceptions are left to the caller: a ParseError comes from parsing, an InputError from a
        // line that parsed but cannot be evaluated.
        for (const auto& line : scenario::parse_script(scenario::all_commands(), script, "test.scn")) {
            scenario::Outcome outcome = line.action(*runner);
            if (outcome.kind == scenario::Outcome::FAILED)
                return outcome.message;
        }
        return "";
    }
    std::string address_of(const char* name) const
    {
        // Room for 0x, eight hexadecimal digits and the terminating null, 11 characters in all.
        char text[16];
        // Looks the address up in the loaded image, so the tests keep working when the program's
        // layout moves.
        std::snprintf(text, sizeof text, "0x%08x", board->symbol_or_throw(name));
        return text;
    }

    std::unique_ptr<board::Board> board;
    // Works on *board, so it is declared after it and therefore destroyed before it.
    std::unique_ptr<scenario::Runner> runner;
};

TEST_F(MemoryCommands, ValuesAtSymbolsAddressesAndRegistersPassOnceTheProgramSetsThem)
{
    // Shows that done does not start out as 1, without which the wait below would prove nothing.
    ASSERT_NE(run("expect-mem done 1 1"), ""); // not yet: nothing has run
    // 1000 is 0x3e8, so in little-endian order the low half is 0x03e8 and the byte at counter+1 is
    // 3. The short -2 also matches as 0xfffe. r4 gets its own wait because the program loads it
    // after storing done. In cpsr, 0x60000000 is Z and C from comparing r0 with itself, and 0xd3
    // is supervisor mode with both interrupts masked.
    ASSERT_EQ(run("wait-mem done 1 1 timeout 1s\n"
                  "expect-mem counter 4 1000\n"
                  "expect-mem counter 2 0x3e8\n"
                  "expect-mem counter+1 1 3\n"
                  "expect-mem minus_two 2 -2\n"
                  "expect-mem minus_two 2 0xfffe\n"
                  "expect-mem "
                  + address_of("counter")
                  + " 4 1000\n"
                    "wait-reg r4 0x1234 timeout 10ms\n"
                    "expect-reg r4 4660\n"
                    "expect-reg sp 0x0c7fc000\n"
                    "expect-reg cpsr 0x600000d3\n"),
        "");
}

TEST_F(MemoryCommands, AFailedCheckSaysWhatItExpectedAndFound)
{
    // Brings the counter to its final 1000 first, so the values found in the messages below are
    // fixed.
    ASSERT_EQ(run("wait-mem done 1 1 timeout 1s"), "");
    const std::string counter = "counter (" + address_of("counter") + ")";
    // Each message is a prefix of the full text: the counter+1 entry stops before the address, and
    // the pc entry gives just the leading digits since the rest depends on the layout. Values are
    // printed at the checked width, so 999 is 0x000003e7 in 4 bytes and 7 is 0x0007 in 2.
    const struct {
        const char* line;
        std::string message;
    } cases[] = {
        { "expect-mem counter 4 999",
            "memory at " + counter + ", 4 bytes: expected 0x000003e7, reads 0x000003e8" },
        {
            "expect-mem counter+1 1 0",
            "memory at counter+1 (",
        },
        { "wait-mem counter 2 7 timeout 10ms",
            "timed out after 10ms waiting: memory at " + counter
                + ", 2 bytes: expected 0x0007, reads 0x03e8" },
        { "expect-reg r4 0", "register r4: expected 0x00000000, holds 0x00001234" },
        { "wait-reg pc 0 timeout 5ms",
            "timed out after 5ms waiting: register pc: expected 0x00000000, holds 0x0c1" },
    };
    // The second run() is evaluated only if the comparison fails, and it executes the line again
    // to show its message.
    for (const auto& c : cases)
        EXPECT_EQ(run(c.line).rfind(c.message, 0), 0u) << c.line << ": " << run(c.line);
}

TEST_F(MemoryCommands, AnUnknownSymbolOrAnAddressOutsideMemoryCannotBeChecked)
{
    // These lines are well formed. Parsing gets no board or image, so an unknown symbol or an
    // unmapped address can come to light only when the line runs. For no_such+4 the message names
    // the symbol without its offset.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        { "expect-mem no_such 4 0", "the firmware image has no symbol no_such" },
        { "wait-mem no_such+4 1 0", "the firmware image has no symbol no_such" },
        { "expect-mem 0x08000000 4 0",
            "memory at 0x08000000 (4 bytes) is not in ROM, SDRAM or the internal SRAM" },
        { "expect-mem 0x01d20000 1 0", "is not in ROM, SDRAM or the internal SRAM" },
    };
    for (const auto& c : cases) {
        try {
            run(c.line);
            // Reached both when the check passes and when it returns an ordinary failure message;
            // neither is acceptable here, as the line must throw.
            ADD_FAILURE() << c.line << " ran";
        } catch (const scenario::InputError& e) {
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.line << ": " << e.what();
        }
    }
}

// Uses no fixture, since these lines are refused in parsing and need no board.
TEST(MemoryCommandLines, MalformedLinesAreRefusedWithWhatIsWrong)
{
    // 256 and -129 lie one past what a byte can hold, unsigned and signed, and 0x100000000 is one
    // past 32 bits. An offset can be added to a symbol but not subtracted, and r01 is refused
    // although it has the value of a valid register number.
    const struct {
        const char* line;
        const char* error;
    } cases[] = {
        { "expect-mem counter 3 0", "the width must be 1, 2 or 4 (bytes), not '3'" },
        { "expect-mem counter 1 256", "'256' is not a value of 1 byte" },
        { "expect-mem counter 1 -129", "'-129' is not a value of 1 byte" },
        { "expect-mem counter 4 0x100000000", "is not a value of 4 bytes" },
        { "expect-mem counter 4 12abc", "'12abc' is not a value of 4 bytes" },
        { "expect-mem 0xZZ 4 0", "'0xZZ' is not an address" },
        { "expect-mem counter+x 4 0", "'counter+x' is not an address" },
        { "expect-mem counter-4 4 0", "'counter-4' is not an address" },
        { "expect-mem counter 4", "usage: expect-mem ADDRESS|SYMBOL[+OFFSET] WIDTH VALUE" },
        { "wait-mem counter 4 0 timeout", "usage: wait-mem" },
        { "wait-mem counter 4 0 timeout soon", "soon" },
        { "expect-reg r16 0", "'r16' is not a register (r0..r15, sp, lr, pc, cpsr)" },
        { "expect-reg r01 0", "'r01' is not a register" },
        { "expect-reg spsr 0", "'spsr' is not a register" },
        { "expect-reg r1", "usage: expect-reg rN|sp|lr|pc|cpsr VALUE" },
        { "wait-reg r1 0 within 1s", "usage: wait-reg" },
    };
    for (const auto& c : cases) {
        try {
            scenario::parse_script(scenario::all_commands(), c.line, "test.scn");
            ADD_FAILURE() << c.line << " parsed";
        } catch (const scenario::ParseError& e) {
            // The expected text may stand anywhere in the error, which leaves the file and line
            // prefix and the rest of a usage line open.
            EXPECT_NE(std::string(e.what()).find(c.error), std::string::npos) << c.line << ": " << e.what();
        }
    }
}

} // namespace
