// The ARM7TDMI's cycle types per instruction class, and what they cost on the memory each
// cycle touches: the fetch where the instruction is, a refill where it goes on, the data
// where it is accessed.
#include <gtest/gtest.h>

#include <random>

#include "board/core/arm/cycle_costs.h"
#include "board/core/registers.h"

namespace {

using board::arm::CycleCount;

// S, N, I as the ARM7TDMI's tables count them: code and data cycles together, the refill
// a 1N+1S of code.
struct Types {
    unsigned s, n, i;
    bool refill;
};

Types types_of(const CycleCount& c)
{
    return { c.code_s + c.data_s + (c.refill ? 1u : 0u), c.code_n + c.data_n + (c.refill ? 1u : 0u),
        c.internal, c.refill };
}

constexpr std::uint32_t Z = 1u << 30;

TEST(CycleCosts, ArmInstructionsTakeTheirClassesCycleTypes)
{
    struct Case {
        const char* what;
        std::uint32_t word;
        std::uint32_t rs; // r2's value (the multiplier)
        std::uint32_t cpsr;
        Types expected;
    };
    const Case cases[] = {
        { "add r0, r1, #1", 0xe2810001, 0, 0, { 1, 0, 0, false } },
        { "add r0, r1, r3, lsl r2", 0xe0810213, 0, 0, { 1, 0, 1, false } },
        { "mov pc, lr", 0xe1a0f00e, 0, 0, { 2, 1, 0, true } },
        { "tst r0, #0 with Rd 15 writes no PC", 0xe310f000, 0, 0, { 1, 0, 0, false } },
        { "addne r0, r0, #1 with Z set", 0x12800001, 0, Z, { 1, 0, 0, false } },
        { "ldr r0, [r1]", 0xe5910000, 0, 0, { 1, 1, 1, false } },
        { "ldr pc, [sp], #4", 0xe49df004, 0, 0, { 2, 2, 1, true } },
        { "str r0, [r1]", 0xe5810000, 0, 0, { 0, 2, 0, false } },
        { "ldrh r0, [r1]", 0xe1d100b0, 0, 0, { 1, 1, 1, false } },
        { "ldmia r8, {r0-r7}", 0xe89800ff, 0, 0, { 8, 1, 1, false } },
        { "ldmia sp!, {r4, pc}", 0xe8bd8010, 0, 0, { 3, 2, 1, true } },
        { "stmia r8, {r0-r7}", 0xe88800ff, 0, 0, { 7, 2, 0, false } },
        { "mul r0, r1, r2 with r2 = 0x7f", 0xe0000291, 0x7f, 0, { 1, 0, 1, false } },
        { "mul with r2 = -2", 0xe0000291, 0xfffffffe, 0, { 1, 0, 1, false } },
        { "mul with r2 = 0x1234", 0xe0000291, 0x1234, 0, { 1, 0, 2, false } },
        { "mul with r2 = 0xff0000", 0xe0000291, 0xff0000, 0, { 1, 0, 3, false } },
        { "mul with r2 = 0x12345678", 0xe0000291, 0x12345678, 0, { 1, 0, 4, false } },
        { "mla r0, r1, r2, r3 with r2 = 1", 0xe0203291, 1, 0, { 1, 0, 2, false } },
        { "umull r0, r1, r3, r2 with r2 = -1", 0xe0810293, 0xffffffff, 0, { 1, 0, 5, false } },
        { "smull r0, r1, r3, r2 with r2 = -1", 0xe0c10293, 0xffffffff, 0, { 1, 0, 2, false } },
        { "smlal r0, r1, r3, r2 with r2 = 5", 0xe0e10293, 5, 0, { 1, 0, 3, false } },
        { "b .", 0xeafffffe, 0, 0, { 2, 1, 0, true } },
        { "bne . with Z set", 0x1afffffe, 0, Z, { 1, 0, 0, false } },
        { "bx lr", 0xe12fff1e, 0, 0, { 2, 1, 0, true } },
        { "swp r0, r1, [r3]", 0xe1030091, 0, 0, { 1, 2, 1, false } },
        { "swi 0", 0xef000000, 0, 0, { 2, 1, 0, true } },
        { "mrs r0, cpsr", 0xe10f0000, 0, 0, { 1, 0, 0, false } },
        { "msr cpsr_c, r0", 0xe121f000, 0, 0, { 1, 0, 0, false } },
    };
    for (const Case& c : cases) {
        std::uint32_t r[16] = {};
        r[1] = 0x0c000100;
        r[2] = c.rs;
        const Types got = types_of(board::arm::arm_cycles(c.word, 0x0c100000, r, c.cpsr));
        EXPECT_EQ(got.s, c.expected.s) << c.what;
        EXPECT_EQ(got.n, c.expected.n) << c.what;
        EXPECT_EQ(got.i, c.expected.i) << c.what;
        EXPECT_EQ(got.refill, c.expected.refill) << c.what;
    }
}

TEST(CycleCosts, ThumbInstructionsTakeTheirClassesCycleTypes)
{
    struct Case {
        const char* what;
        std::uint16_t halfword;
        std::uint32_t cpsr;
        Types expected;
    };
    const Case cases[] = {
        { "adds r0, r1, #1", 0x1c48, 0, { 1, 0, 0, false } },
        { "lsls r0, r1 (by a register)", 0x4088, 0, { 1, 0, 1, false } },
        { "muls r0, r1 with r0 = 0x1234", 0x4348, 0, { 1, 0, 2, false } },
        { "mov pc, lr", 0x46f7, 0, { 2, 1, 0, true } },
        { "bx lr", 0x4770, 0, { 2, 1, 0, true } },
        { "ldr r0, [pc, #4]", 0x4801, 0, { 1, 1, 1, false } },
        { "str r0, [r1, #4]", 0x6048, 0, { 0, 2, 0, false } },
        { "push {r4-r7, lr}", 0xb5f0, 0, { 4, 2, 0, false } },
        { "pop {r4, pc}", 0xbd10, 0, { 3, 2, 1, true } },
        { "beq . with Z set", 0xd0fe, Z, { 2, 1, 0, true } },
        { "beq . with Z clear", 0xd0fe, 0, { 1, 0, 0, false } },
        { "b .", 0xe7fe, 0, { 2, 1, 0, true } },
        { "bl, first half", 0xf000, 0, { 1, 0, 0, false } },
        { "bl, second half", 0xf800, 0, { 2, 1, 0, true } },
        { "swi 0", 0xdf00, 0, { 2, 1, 0, true } },
    };
    for (const Case& c : cases) {
        std::uint32_t r[16] = {};
        r[0] = 0x1234;
        r[1] = 0x0c000100;
        r[13] = 0x0c7fc000;
        const Types got = types_of(board::arm::thumb_cycles(c.halfword, 0x0c100000, r, c.cpsr));
        EXPECT_EQ(got.s, c.expected.s) << c.what;
        EXPECT_EQ(got.n, c.expected.n) << c.what;
        EXPECT_EQ(got.i, c.expected.i) << c.what;
        EXPECT_EQ(got.refill, c.expected.refill) << c.what;
    }
}

// Each cycle is priced on its own memory: with code in one region, a branch target in
// another and data in a third, each part of the total comes from its region.
TEST(CycleCosts, EachCycleCostsWhatItsOwnMemoryCharges)
{
    board::AccessCosts costs;
    board::AccessCost code, target, data;
    code.n = { 30, 30, 30 };
    code.s = { 10, 10, 10 };
    target.n = { 700, 700, 700 };
    target.s = { 100, 100, 100 };
    data.n = { 5000, 6000, 7000 };
    data.s = { 2000, 3000, 4000 };
    costs.set(0x0c, 1, code);
    costs.set(0x00, 1, target);
    costs.set(0x10, 1, data);
    std::uint32_t r[16] = {};
    r[8] = 0x10000000;
    using board::arm::cycles_of;
    const auto ldm = board::arm::arm_cycles(0xe89880ff, 0x0c100000, r, 0); // ldmia r8, {r0-r7, pc}
    EXPECT_EQ(cycles_of(ldm, 0x0c100000, 4, 0x00000018, 4, costs), 10u + 700 + 100 + 7000 + 8 * 4000 + 1);
    const auto strb = board::arm::arm_cycles(0xe5c80000, 0x0c100000, r, 0); // strb r0, [r8]
    EXPECT_EQ(cycles_of(strb, 0x0c100000, 4, 0x0c100004, 4, costs), 30u + 5000);
    const auto ldrh = board::arm::thumb_cycles(0x8800, 0x0c100000, r, 0); // ldrh r0, [r0]
    EXPECT_EQ(ldrh.data_address, 0u);
    EXPECT_EQ(cycles_of(ldrh, 0x0c100000, 2, 0x0c100002, 2, costs), 10u + 700 + 1);
}

// Where the data accesses go and what they are, which the cache prices access by access: a
// block transfer from its lowest address up, in each addressing mode.
TEST(CycleCosts, DataAccessesStartAtTheLowestAddressTheyTouch)
{
    using board::arm::DataKind;
    struct Case {
        const char* what;
        std::uint32_t word;
        std::uint32_t address;
        DataKind kind;
    };
    constexpr std::uint32_t R8 = 0x0c000100, SP = 0x0c7fc000;
    const Case cases[] = {
        { "ldmia r8, {r0, r1}", 0xe8980003, R8, DataKind::LOAD },
        { "ldmib r8, {r0, r1}", 0xe9980003, R8 + 4, DataKind::LOAD },
        { "stmda r8, {r0-r3}", 0xe808000f, R8 - 12, DataKind::STORE },
        { "stmdb sp!, {r4, lr}", 0xe92d4010, SP - 8, DataKind::STORE },
        { "ldr r0, [r8, #-4]", 0xe5180004, R8 - 4, DataKind::LOAD },
        { "swp r0, r1, [r8]", 0xe1080091, R8, DataKind::SWAP },
    };
    for (const Case& c : cases) {
        std::uint32_t r[16] = {};
        r[8] = R8;
        r[13] = SP;
        const CycleCount count = board::arm::arm_cycles(c.word, 0x0c100000, r, 0);
        EXPECT_EQ(count.data_address, c.address) << c.what;
        EXPECT_EQ(count.data_kind, c.kind) << c.what;
    }
}

// The costs a core keeps for an instruction (price, then the parts the registers decide as
// it runs) come to what its counts cost, for any word, registers, flags and memory: random
// ARM words and Thumb halfwords, registers pointing into blocks of different costs.
TEST(CycleCosts, KeptCostsComeToWhatTheCountsCost)
{
    board::AccessCosts costs;
    for (std::uint32_t block = 0; block < 256; ++block) {
        board::AccessCost cost;
        for (unsigned w = 0; w < 3; ++w) {
            cost.n[w] = static_cast<std::uint16_t>(3 + (block * 7 + w * 5) % 41);
            cost.s[w] = static_cast<std::uint16_t>(1 + (block * 3 + w * 11) % 23);
        }
        costs.set(block, 1, cost);
    }
    const std::uint32_t places[] = { 0x00000100, 0x0c100000, 0x0cfffff8, 0x10000400, 0x01d00000, 0xfffffff0 };
    std::mt19937 random(20270102);
    auto place = [&] { return places[random() % std::size(places)] + (random() % 64) * 4; };
    for (int i = 0; i < 200000; ++i) {
        const bool thumb = i % 2;
        const std::uint32_t word = thumb ? random() & 0xffff : random();
        const std::uint32_t pc = place() & (thumb ? ~1u : ~3u);
        std::uint32_t r[16];
        for (std::uint32_t& value : r)
            value = random() % 4 ? place() : random();
        const std::uint32_t cpsr = random() & 0xf0000000;
        const std::uint32_t target = place();
        const unsigned width = thumb ? 2 : 4, target_width = random() % 2 ? 2 : 4;

        const board::arm::CycleCount count
            = thumb ? board::arm::thumb_cycles(word, pc, r, cpsr) : board::arm::arm_cycles(word, pc, r, cpsr);
        const board::Cycles expected = board::arm::cycles_of(count, pc, width, target, target_width, costs);

        const board::arm::InstructionCost kept = board::arm::price(
            thumb ? board::arm::thumb_shape(word, pc) : board::arm::arm_shape(word, pc), pc, width, costs);
        const bool passes = board::arm::condition_passes(kept.cond, cpsr);
        std::uint32_t data_address = 0;
        board::Cycles cycles = passes ? board::arm::passed_cycles(kept, r, costs, data_address) : kept.failed;
        if (passes && (kept.dynamic & board::arm::InstructionCost::REFILL))
            cycles += board::arm::refill_cycles(target, target_width, costs);
        ASSERT_EQ(cycles, expected) << std::hex << (thumb ? "thumb " : "arm ") << word << " at " << pc;
    }
}

} // namespace
