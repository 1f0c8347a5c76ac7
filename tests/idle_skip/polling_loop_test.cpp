// The polling loop's exit test, as the idle skipper reads it from the loop's instructions:
// the address it loads, the mask and constant it compares with and whether it goes round
// on equal or not equal. A loop of any other form has none and keeps the pass-by-pass path.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "board/idle_skip/idle_loop.h"

namespace {

constexpr std::uint32_t HEAD = 0x1000;
constexpr std::uint32_t BASE = 0x01d50000; // in r4

constexpr std::uint32_t LDR_R3_R4_56 = 0xe5943038, LDR_R3_R4_MINUS_56 = 0xe5143038;
constexpr std::uint32_t LDRH_R3_R4_56 = 0xe1d433b8, LDRSH_R3_R4_56 = 0xe1d433f8, LDRB_R3_R4_56 = 0xe5d43038;
constexpr std::uint32_t AND_R2_R3_FF = 0xe20320ff, ORR_R2_R3_1 = 0xe3832001;
constexpr std::uint32_t CMP_R3_0 = 0xe3530000, CMP_R3_10000 = 0xe3530801, CMP_R2_10 = 0xe3520010,
                        CMP_R2_0 = 0xe3520000, TST_R3_104 = 0xe3130f41;
// Branches back to HEAD from the third and from the fourth word.
constexpr std::uint32_t BNE_3 = 0x1afffffc, BEQ_3 = 0x0afffffc, BGT_3 = 0xcafffffc, BNE_4 = 0x1afffffb;

struct Case {
    const char* loop;
    std::vector<std::uint32_t> words;
    std::optional<board::ExitTest> test;
};

board::ExitTest exit_test(
    std::uint32_t address, unsigned width, std::uint32_t mask, std::uint32_t value, bool equal)
{
    return { address, width, { mask, value, equal } };
}

TEST(PollingLoopExitTest, ReadsTheLoadAndTheComparisonItsBranchDependsOn)
{
    const std::vector<Case> cases = {
        { "ldr, cmp #0, bne", { LDR_R3_R4_56, CMP_R3_0, BNE_3 }, exit_test(BASE + 56, 4, ~0u, 0, false) },
        { "ldr negative offset, cmp rotated constant, beq", { LDR_R3_R4_MINUS_56, CMP_R3_10000, BEQ_3 },
            exit_test(BASE - 56, 4, ~0u, 0x10000, true) },
        { "ldrh, and #0xff, cmp, bne", { LDRH_R3_R4_56, AND_R2_R3_FF, CMP_R2_10, BNE_4 },
            exit_test(BASE + 56, 2, 0xff, 0x10, false) },
        { "ldrb, tst beyond the byte, beq", { LDRB_R3_R4_56, TST_R3_104, BEQ_3 },
            exit_test(BASE + 56, 1, 0x04, 0, true) },
        { "signed load", { LDRSH_R3_R4_56, CMP_R3_0, BNE_3 }, std::nullopt },
        { "branch on a sign", { LDR_R3_R4_56, CMP_R3_0, BGT_3 }, std::nullopt },
        { "compares another register", { LDR_R3_R4_56, CMP_R2_0, BNE_3 }, std::nullopt },
        { "another operation between", { LDR_R3_R4_56, ORR_R2_R3_1, CMP_R2_10, BNE_4 }, std::nullopt },
    };
    board::CoreRegisters regs;
    regs.r[4] = BASE;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop);
        std::optional<board::PollingLoop> loop = board::PollingLoop::analyze(HEAD, c.words);
        ASSERT_TRUE(loop) << "a polling loop either way";
        std::optional<board::ExitTest> test = loop->exit_test(regs);
        ASSERT_EQ(test.has_value(), c.test.has_value());
        if (!test)
            continue;
        EXPECT_EQ(test->address, c.test->address);
        EXPECT_EQ(test->width, c.test->width);
        EXPECT_EQ(test->goes_round.mask, c.test->goes_round.mask);
        EXPECT_EQ(test->goes_round.value, c.test->goes_round.value);
        EXPECT_EQ(test->goes_round.equal, c.test->goes_round.equal);
    }
}

} // namespace
