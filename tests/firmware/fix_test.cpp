// Printing of Q10 quantities by the firmware: fixToLCD read back from the frame buffer,
// fixToUart0 from the serial line, and priceTo6Q10.
#include <gtest/gtest.h>

#include <cstring>

#include "harness.h"
#include "screen.h"

namespace {

struct Printed {
    std::uint32_t raw;
    const char* integer; // the integer part
    const char* decimals; // the three decimals
};

// Truncated, never rounded; a fraction below one tenth keeps its zeros.
const Printed EXAMPLES[] = {
    { 0, "0", "000" },
    { 65535, "63", "999" },
    { 1023, "0", "999" },
    { 51, "0", "049" },
    { 1075, "1", "049" },
    { 972, "0", "949" },
    { 4761, "4", "649" },
    { 2560, "2", "500" },
};

class FixPrinting : public ::testing::Test {
protected:
    FixPrinting()
    {
        harness.call("sys_init");
        harness.call("uart0_init");
        harness.run_for_ms(20);
        harness.clear_uart_output();
    }
    test::Harness harness;
};

TEST_F(FixPrinting, Uart0SendsIntegerPointAndThreeDecimals)
{
    for (const Printed& p : EXAMPLES) {
        harness.clear_uart_output();
        harness.call("fixToUart0", { p.raw });
        harness.run_for_ms(5);
        EXPECT_EQ(harness.uart_output(), std::string(p.integer) + "." + p.decimals) << "raw value " << p.raw;
    }
}

// The glyph groups stand at x, x+30, x+45, x+65 and x+85 in both sizes.
TEST_F(FixPrinting, LcdDrawsTheSameGroupsAtTheSameOffsetsInBothSizes)
{
    const int x = 100, y = 100;
    for (int scale : { 1, 2 }) {
        for (const Printed& p : EXAMPLES) {
            harness.call("lcd_clear");
            harness.call("fixToLCD", { p.raw, x, y, scale == 2 ? 1u : 0u });
            test::Screen screen = test::Screen::frame_buffer(harness);
            SCOPED_TRACE("raw value " + std::to_string(p.raw) + ", scale " + std::to_string(scale));
            // In double size the point's cell overlaps a second integer digit and is
            // overlapped by the first decimal: each group counts up to the next one.
            EXPECT_TRUE(screen.shows(x, y, p.integer, scale, x + 30));
            EXPECT_TRUE(screen.shows(x + 30, y, ".", scale, x + 45));
            EXPECT_TRUE(screen.shows(x + 45, y, std::string(1, p.decimals[0]), scale));
            EXPECT_TRUE(screen.shows(x + 65, y, std::string(1, p.decimals[1]), scale));
            EXPECT_TRUE(screen.shows(x + 85, y, std::string(1, p.decimals[2]), scale));
            // Nothing outside the five groups.
            int cell = 8 * scale, height = 16 * scale;
            int integer_end = x + cell * static_cast<int>(std::strlen(p.integer));
            EXPECT_TRUE(screen.blank(0, 0, 319, y - 1));
            EXPECT_TRUE(screen.blank(0, y + height, 319, 239));
            EXPECT_TRUE(screen.blank(0, y, x - 1, y + height - 1));
            if (integer_end < x + 30) {
                EXPECT_TRUE(screen.blank(integer_end, y, x + 29, y + height - 1));
            }
            EXPECT_TRUE(screen.blank(x + 85 + cell, y, 319, y + height - 1));
        }
    }
}

TEST_F(FixPrinting, PriceTo6Q10MakesAWholeNumberQ10KeptIn16Bits)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        { 0, 0 },
        { 1, 1024 },
        { 4, 4096 },
        { 63, 64512 },
        { 64, 0 },
        { 65, 1024 },
    };
    for (const auto& [peso, expected] : cases) {
        EXPECT_EQ(harness.call("priceTo6Q10", { peso }) & 0xffff, expected) << "peso " << peso;
    }
}

} // namespace
