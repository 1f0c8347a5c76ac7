// The trace's disassembler on instructions of each ARMv4T form, as the GNU assembler
// encodes them (pre-unified syntax: condition before the size, stmdb/ldmia named).
#include <gtest/gtest.h>

#include "board/debug/disassembler.h"

namespace {

// The address changes the expected text just where a target is worked out from the pc; the other
// rows leave it 0.
struct Case {
    std::uint32_t address, code;
    const char* text;
};

TEST(Disassembler, ArmForms)
{
    // An ARM immediate is 8 bits rotated right by twice a 4-bit field: 0xe3a0361f holds 0x1f and
    // 6, and 0x1f rotated right by 12 is 0x1f00000. Branches count words from address + 8:
    // 0x0c10055c + 8 + 0x83c * 4 = 0xc102654, while the backward one adds -4 * 4 to 0x0c100388.
    const Case cases[] = {
        { 0, 0xe3a0361f, "mov r3, #0x1f00000" }, // rotated immediate
        { 0, 0xe00220ae, "and r2, r2, lr, lsr #1" },
        { 0, 0x11a031a3, "movne r3, r3, lsr #3" },
        { 0, 0xe1b00220, "movs r0, r0, lsr #4" },
        { 0, 0xe3530d05, "cmp r3, #0x140" },
        { 0, 0xe52de004, "str lr, [sp, #-0x4]!" },
        { 0, 0xe49de004, "ldr lr, [sp], #0x4" },
        { 0, 0xe503c087, "str r12, [r3, #-0x87]" },
        { 0, 0x37d42003, "ldrccb r2, [r4, r3]" },
        { 0, 0x11c430b0, "strneh r3, [r4]" },
        { 0, 0x01d200b2, "ldreqh r0, [r2, #0x2]" },
        { 0, 0xe92d4010, "stmdb sp!, {r4, lr}" },
        { 0, 0xe8fd903f, "ldmia sp!, {r0-r5, r12, pc}^" },
        { 0x0c10055c, 0xeb00083c, "bl 0xc102654" },
        { 0x0c100380, 0x1afffffc, "bne 0xc100378" }, // backwards
        { 0, 0xe12fff1e, "bx lr" },
        { 0, 0xe10f2000, "mrs r2, cpsr" },
        { 0, 0xe121f001, "msr cpsr_c, r1" },
        { 0, 0xe0000291, "mul r0, r1, r2" },
        { 0, 0xe0810392, "umull r0, r1, r2, r3" },
        { 0, 0xe1020091, "swp r0, r1, [r2]" },
        { 0, 0xef000011, "swi #0x11" },
        { 0, 0xe7f000f0, "undefined" },
    };
    // A mismatch prints the code in hex, as the table writes it, so the failing row can be
    // searched for.
    for (const Case& c : cases)
        EXPECT_EQ(board::debug::disassemble_arm(c.code, c.address), c.text) << std::hex << c.code;
}

TEST(Disassembler, ThumbForms)
{
    // In Thumb state the pc reads as address + 4 and branches count halfwords: 0xd1ec at 0x18e
    // holds -20, so 0x192 - 40 = 0x16a. The literal load adds 0x24 * 4 = 0x90 to 4, giving the
    // 0x94 after the semicolon.
    const Case cases[] = {
        { 0, 0x0540, "lsls r0, r0, #21" },
        { 0, 0x1c48, "adds r0, r1, #0x1" },
        { 0, 0x391c, "subs r1, #0x1c" },
        { 0, 0x425b, "negs r3, r3" },
        { 0, 0x4684, "mov r12, r0" },
        { 0, 0x4700, "bx r0" },
        { 0, 0x4a24, "ldr r2, [pc, #0x90] ; 0x94" },
        { 0, 0x5c8a, "ldrb r2, [r1, r2]" },
        { 0, 0x8812, "ldrh r2, [r2, #0x0]" },
        { 0, 0x9a01, "ldr r2, [sp, #0x4]" },
        { 0, 0xb083, "sub sp, #0xc" },
        { 0, 0xb510, "push {r4, lr}" },
        { 0, 0xbc10, "pop {r4}" },
        { 0, 0xc103, "stmia r1!, {r0, r1}" },
        { 0x18e, 0xd1ec, "bne 0x16a" },
        { 0x21e, 0xe7fa, "b 0x216" },
        { 0, 0xdf01, "swi #0x1" },
    };
    // Case holds 32 bits for both states; the Thumb codes here fit in 16, so the cast drops
    // nothing.
    for (const Case& c : cases)
        EXPECT_EQ(board::debug::disassemble_thumb(static_cast<std::uint16_t>(c.code), c.address), c.text)
            << std::hex << c.code;
}

} // namespace
