// Where the ARM7TDMI does something of its own that the interpreter must follow, in small
// assembled images on the board: halfwords at odd addresses (LDRH rotates the halfword
// below, LDRSH sign-extends the byte, STRH ignores bit 0), and the base updated abort
// model (an aborted load or store with write-back leaves the base written back and the
// loaded registers as they were). The Unicorn reference core follows another chip there;
// these run on the interpreter.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assembled_image.h"
#include "board/board.h"
#include "harness.h"

namespace {

constexpr std::uint32_t RESULTS = 0x0c0f0000; // r0..r7, then SP, then the way it ended
constexpr std::uint32_t SP_SLOT = RESULTS + 32, ENDED = RESULTS + 36;
constexpr std::uint32_t DATA = 0x0c0f0100; // eight bytes 11 82 33 f4 55 66 77 88
constexpr std::uint32_t NOWHERE = 0x08000000;
constexpr std::uint32_t SENTINEL = 0x5e000000; // r1..r7 start as SENTINEL + n
constexpr std::uint32_t COMPLETED = 1, ABORTED = 2;

enum class State { ARM, THUMB };

struct Ran {
    std::uint32_t r[8];
    std::uint32_t sp;
    std::uint32_t ended;
    std::uint32_t data[2];
};

// Sets r1..r7 to their sentinels and the data bytes, runs `setup` and then `instruction`
// in `state`, and ends with an SWI; the SWI and data abort handlers both record r0..r7
// and the SP of the mode the instruction ran in.
Ran run(State state, const std::string& setup, const std::string& instruction)
{
    const bool thumb = state == State::THUMB;
    const std::string source
        = std::string("    .syntax unified\n    .text\n    .arm\n    .global main\nmain:\n")
        + "    ldr r0, =0x0c7fff08\n    ldr r1, =completed\n    str r1, [r0]\n"
          "    ldr r0, =0x0c7fff10\n    ldr r1, =aborted\n    str r1, [r0]\n"
          "    ldr r0, ="
        + std::to_string(DATA)
        + "\n    ldr r1, =0xf4338211\n    str r1, [r0]\n    ldr r1, =0x88776655\n    str r1, [r0, #4]\n"
        + "    ldr r1, =" + std::to_string(SENTINEL + 1) + "\n    add r2, r1, #1\n    add r3, r1, #2\n"
        + "    add r4, r1, #3\n    add r5, r1, #4\n    add r6, r1, #5\n    add r7, r1, #6\n"
        + "    ldr r8, =entry + " + (thumb ? "1" : "0") + "\n    bx r8\n" + "completed:\n    mov r9, #"
        + std::to_string(COMPLETED) + "\n    b record\n" + "aborted:\n    mov r9, #" + std::to_string(ABORTED)
        + "\n" + "record:\n    ldr r8, =" + std::to_string(RESULTS)
        + "\n    stmia r8, {r0-r7}\n    str r9, [r8, #36]\n"
          "    mrs r9, spsr\n    and r9, r9, #0x1f\n    orr r9, r9, #0xc0\n    msr cpsr_c, r9\n"
          "    str sp, [r8, #32]\n    b .\n    .ltorg\n"
        + (thumb ? "    .thumb\n" : "") + "entry:\n" + setup + "\n    " + instruction + "\n    svc #0\n"
        + "    .align 2\n    .ltorg\n";
    board::BoardConfig config;
    config.monitor_elf = test::monitor_elf();
    config.firmware_elf = test::assemble_image(source, "arm7tdmi_rules");
    config.cpu = board::CpuKind::INTERPRETER;
    board::Board board(config);
    board.run_until(board.cycles_from_seconds(0.01), [&] { return board.read_u32(ENDED) != 0; });
    Ran ran {};
    for (std::uint32_t i = 0; i < 8; ++i)
        ran.r[i] = board.read_u32(RESULTS + 4 * i);
    ran.sp = board.read_u32(SP_SLOT);
    ran.ended = board.read_u32(ENDED);
    ran.data[0] = board.read_u32(DATA);
    ran.data[1] = board.read_u32(DATA + 4);
    return ran;
}

std::string name(State state)
{
    return state == State::THUMB ? "Thumb " : "ARM ";
}

// r0 at DATA plus `at`, r2 at `offset`.
std::string base_and_offset(std::uint32_t at, std::uint32_t offset)
{
    return "    ldr r0, =" + std::to_string(DATA + at) + "\n    ldr r2, =" + std::to_string(offset);
}

TEST(Arm7tdmiRules, HalfwordLoadsAtAnOddAddressRotateOrSignExtendTheByte)
{
    struct Case {
        State state;
        std::uint32_t at, offset;
        const char* instruction;
        std::uint32_t loaded;
    };
    const Case cases[] = {
        // The halfword below rotated right by 8 bits.
        { State::ARM, 0, 0, "ldrh r1, [r0, #1]", 0x11000082 },
        { State::ARM, 0, 0, "ldrh r1, [r0, #3]", 0x330000f4 },
        { State::ARM, 0, 5, "ldrh r1, [r0, r2]", 0x55000066 },
        { State::ARM, 4, 3, "ldrh r1, [r0, -r2]", 0x11000082 },
        { State::THUMB, 1, 0, "ldrh r1, [r0, #2]", 0x330000f4 },
        { State::THUMB, 0, 7, "ldrh r1, [r0, r2]", 0x77000088 },
        // The byte at the address, sign-extended.
        { State::ARM, 0, 0, "ldrsh r1, [r0, #1]", 0xffffff82 },
        { State::ARM, 0, 0, "ldrsh r1, [r0, #5]", 0x00000066 },
        { State::ARM, 0, 3, "ldrsh r1, [r0, r2]", 0xfffffff4 },
        { State::THUMB, 0, 1, "ldrsh r1, [r0, r2]", 0xffffff82 },
        { State::THUMB, 4, 1, "ldrsh r1, [r0, r2]", 0x00000066 },
        // Even addresses as ever.
        { State::ARM, 0, 0, "ldrh r1, [r0, #2]", 0x0000f433 },
        { State::ARM, 0, 0, "ldrsh r1, [r0, #2]", 0xfffff433 },
        { State::THUMB, 0, 6, "ldrsh r1, [r0, r2]", 0xffff8877 },
    };
    for (const Case& c : cases) {
        const Ran ran = run(c.state, base_and_offset(c.at, c.offset), c.instruction);
        ASSERT_EQ(ran.ended, COMPLETED) << name(c.state) << c.instruction;
        EXPECT_EQ(ran.r[1], c.loaded) << name(c.state) << c.instruction << " at DATA + " << c.at;
    }
}

// STRH at an odd address stores at the address below; LDRH's write-back is the address
// as computed, odd or not.
TEST(Arm7tdmiRules, HalfwordStoresIgnoreAddressBitZero)
{
    struct Case {
        State state;
        std::uint32_t at, offset;
        const char* instruction;
        std::uint32_t base_after;
    };
    const Case cases[] = {
        { State::ARM, 0, 0, "strh r1, [r0, #5]", DATA },
        { State::ARM, 5, 0, "strh r1, [r0], #2", DATA + 7 },
        { State::ARM, 0, 5, "strh r1, [r0, r2]!", DATA + 5 },
        { State::THUMB, 1, 0, "strh r1, [r0, #4]", DATA + 1 },
        { State::THUMB, 0, 5, "strh r1, [r0, r2]", DATA },
    };
    for (const Case& c : cases) {
        const Ran ran
            = run(c.state, base_and_offset(c.at, c.offset) + "\n    ldr r1, =0x1234abcd", c.instruction);
        ASSERT_EQ(ran.ended, COMPLETED) << name(c.state) << c.instruction;
        EXPECT_EQ(ran.data[1], 0x8877abcdu) << name(c.state) << c.instruction << ": bytes 4 and 5";
        EXPECT_EQ(ran.data[0], 0xf4338211u) << name(c.state) << c.instruction;
        EXPECT_EQ(ran.r[0], c.base_after) << name(c.state) << c.instruction;
    }
    const Ran post = run(State::ARM, base_and_offset(1, 0), "ldrh r1, [r0], #2");
    EXPECT_EQ(post.r[1], 0x11000082u);
    EXPECT_EQ(post.r[0], DATA + 3);
}

// Each access aborts at NOWHERE: the base (r0, or SP) ends as write-back left it, and the
// registers a load names keep their values.
TEST(Arm7tdmiRules, AnAbortedTransferStillWritesItsBaseBack)
{
    struct Case {
        State state;
        const char* instruction;
        std::uint32_t base_after; // relative to NOWHERE
        bool sp = false; // the base is SP
    };
    const Case cases[] = {
        { State::ARM, "ldr r1, [r0], #4", 4 },
        { State::ARM, "ldr r1, [r0, #8]!", 8 },
        { State::ARM, "ldr r1, [r0, -r2]!", 0u - 0x10 },
        { State::ARM, "ldrb r1, [r0], #1", 1 },
        { State::ARM, "ldr r0, [r0], #4", 4 },
        { State::ARM, "str r1, [r0, #-4]!", 0u - 4 },
        { State::ARM, "strb r1, [r0], r2", 0x10 },
        { State::ARM, "ldrh r1, [r0], #2", 2 },
        { State::ARM, "ldrsh r1, [r0, #6]!", 6 },
        { State::ARM, "ldrsb r1, [r0, -r2]!", 0u - 0x10 },
        { State::ARM, "strh r1, [r0], #-2", 0u - 2 },
        { State::ARM, "ldmia r0!, {r1-r3}", 12 },
        { State::ARM, "ldmdb r0!, {r1, r4}", 0u - 8 },
        { State::ARM, "ldmia r0!, {r0, r1}", 8 }, // the base in the list: the written-back one
        { State::ARM, "ldmia r0!, {r1, pc}", 8 },
        { State::ARM, "stmia r0!, {r1, r3}", 8 },
        { State::ARM, "stmdb r0!, {r1-r4}", 0u - 16 },
        // Without write-back the base stays.
        { State::ARM, "ldr r1, [r0, #8]", 0 },
        { State::ARM, "ldrh r1, [r0, #8]", 0 },
        { State::ARM, "ldmia r0, {r1-r3}", 0 },
        { State::ARM, "stmib r0, {r1-r3}", 0 },
        { State::THUMB, "ldmia r0!, {r1, r3}", 8 },
        { State::THUMB, "stmia r0!, {r1, r3, r4}", 12 },
        { State::THUMB, "ldr r1, [r0, #4]", 0 },
        { State::THUMB, "push {r1, r3, lr}", 0x100 - 12, true },
        { State::THUMB, "pop {r1, r3}", 0x100 + 8, true },
        { State::THUMB, "pop {r1, pc}", 0x100 + 8, true },
    };
    for (const Case& c : cases) {
        const std::string setup = "    ldr r0, =" + std::to_string(NOWHERE)
            + "\n    ldr r2, =" + std::to_string(0x10) + "\n    ldr r3, =" + std::to_string(NOWHERE + 0x100)
            + "\n    mov sp, r3\n    ldr r3, =" + std::to_string(SENTINEL + 3);
        const Ran ran = run(c.state, setup, c.instruction);
        ASSERT_EQ(ran.ended, ABORTED) << name(c.state) << c.instruction;
        EXPECT_EQ(c.sp ? ran.sp : ran.r[0], NOWHERE + c.base_after) << name(c.state) << c.instruction;
        for (int n : { 1, 3, 4, 5, 6, 7 })
            EXPECT_EQ(ran.r[n], SENTINEL + n) << name(c.state) << c.instruction << ": r" << n;
        if (c.sp)
            EXPECT_EQ(ran.r[0], NOWHERE) << name(c.state) << c.instruction;
        else
            EXPECT_EQ(ran.sp, NOWHERE + 0x100) << name(c.state) << c.instruction;
    }
}

} // namespace
