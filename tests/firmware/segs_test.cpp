// The seven-segment driver on the virtual board, and the board's decoding of the latch.
#include <gtest/gtest.h>

#include <optional>

#include "harness.h"

namespace {

constexpr std::uint32_t SEGS_OFF = 0xff;

class SevenSegments : public ::testing::Test {
protected:
    board::Segs& segs() { return h.board().segs(); }
    test::Harness h;
};

TEST_F(SevenSegments, InitAndOffDarkenTheDigit)
{
    for (const char* blank : { "segs_init", "segs_off" }) {
        h.call("segs_putchar", { 3 });
        h.call(blank);
        EXPECT_EQ(segs().latch(), 0xff) << blank;
        EXPECT_TRUE(segs().dark()) << blank;
        EXPECT_EQ(h.call("segs_status"), SEGS_OFF) << blank;
    }
}

TEST_F(SevenSegments, PutcharShowsEachHexDigitWithThePointDark)
{
    // Active low: bit 7 a, 6 b, 5 c, 4 point, 3 d, 2 e, 1 g, 0 f.
    constexpr std::uint8_t PATTERNS[16] = {
        0x12,
        0x9f,
        0x31,
        0x15,
        0x9c,
        0x54,
        0x50,
        0x1f,
        0x10,
        0x1c,
        0x18,
        0xd0,
        0x72,
        0x91,
        0x70,
        0x78,
    };
    for (std::uint32_t n = 0; n < 16; ++n) {
        h.call("segs_putchar", { n });
        EXPECT_EQ(segs().latch(), PATTERNS[n]) << "digit " << n;
        EXPECT_EQ(segs().digit(), std::optional<int>(n)) << "the board reads digit " << n;
        EXPECT_EQ(h.call("segs_status"), n);
    }
}

TEST_F(SevenSegments, PutcharTakesOnlyTheLowFourBits)
{
    h.call("segs_putchar", { 0x1a });
    EXPECT_EQ(segs().latch(), 0x18);
    EXPECT_EQ(h.call("segs_status"), 0xau);
    h.call("segs_putchar", { 0xf9 });
    EXPECT_EQ(segs().latch(), 0x1c);
    EXPECT_EQ(h.call("segs_status"), 0x9u);
}

TEST_F(SevenSegments, TheBoardDecodesDigitsPointsAndOtherPatterns)
{
    struct Case {
        std::uint8_t latch;
        bool dark;
        std::optional<int> digit;
    };
    const Case cases[] = {
        { 0xff, true, std::nullopt }, { 0x00, false, 8 }, // every segment and the point
        { 0x14, false, 9 }, // 9 with its bottom bar
        { 0x70, false, 0xe }, // the trap handlers' E
        { 0x75, false, std::nullopt }, // three bars
        { 0xef, false, std::nullopt }, // the point alone
    };
    for (const Case& c : cases) {
        segs().write(0, 1, c.latch);
        EXPECT_EQ(segs().dark(), c.dark) << std::hex << int(c.latch);
        EXPECT_EQ(segs().digit(), c.digit) << std::hex << int(c.latch);
    }
}

} // namespace
