// The screen reader that the app tests and scenario commands rely on: a match must be
// exact, pixel for pixel, in both sizes.
#include <gtest/gtest.h>

#include "scenario/scenario.h"
#include "scenario/screen_reader.h"

namespace {

// A font with two glyphs: 'A' a filled 2x2 square at rows 3..4, columns 0..1, and 'B' a
// single pixel at row 3, column 7. Every other code (the space included) is empty.
scenario::Font two_glyph_font()
{
    scenario::Font font {};
    font['A' * 16 + 3] = font['A' * 16 + 4] = 0xc0;
    font['B' * 16 + 3] = 0x01;
    return font;
}

void draw(scenario::ScreenLevels& levels, const scenario::Font& font, int x, int y, char c, int scale)
{
    for (int r = 0; r < 16 * scale; ++r) {
        for (int k = 0; k < 8 * scale; ++k) {
            bool ink = font[static_cast<std::uint8_t>(c) * 16 + r / scale] & (0x80 >> (k / scale));
            levels[static_cast<std::size_t>((y + r) * scenario::SCREEN_WIDTH + x + k)] = ink ? 15 : 0;
        }
    }
}

TEST(ScreenReader, ReadsTextInBothSizesAndRejectsAnyStrayPixel)
{
    scenario::Font font = two_glyph_font();
    for (int scale : { 1, 2 }) {
        scenario::ScreenLevels levels {};
        draw(levels, font, 10, 20, 'A', scale);
        draw(levels, font, 10 + 8 * scale, 20, 'B', scale);
        scenario::ScreenReader reader(levels, font);
        SCOPED_TRACE("scale " + std::to_string(scale));
        EXPECT_EQ(reader.mismatch(10, 20, scale, "AB "), "");
        EXPECT_EQ(reader.read(10, 20, scale, 3), "AB ");
        EXPECT_NE(reader.mismatch(10, 20, scale, "BA"), "");
        EXPECT_NE(reader.mismatch(11, 20, scale, "AB"), "") << "off by one pixel";

        // a stray black pixel in A's cell
        levels[static_cast<std::size_t>(30 * scenario::SCREEN_WIDTH + 12)] = 15;
        EXPECT_NE(reader.mismatch(10, 20, scale, "A"), "");
        EXPECT_EQ(reader.read(10, 20, scale, 1), "?");
        // grey is neither ink nor paper
        levels[static_cast<std::size_t>(30 * scenario::SCREEN_WIDTH + 12)] = 5;
        EXPECT_NE(reader.mismatch(10, 20, scale, "A"), "");
    }
}

TEST(ScreenReader, ClipIgnoresOnlyThePixelsRightOfIt)
{
    scenario::Font font = two_glyph_font();
    scenario::ScreenLevels levels {};
    draw(levels, font, 0, 0, 'B', 1);
    levels[3 * scenario::SCREEN_WIDTH + 7] = 0; // B's only pixel, as if a later cell covered it
    scenario::ScreenReader reader(levels, font);
    EXPECT_NE(reader.mismatch(0, 0, 1, "B"), "");
    EXPECT_EQ(reader.mismatch(0, 0, 1, "B", 7), "");
    EXPECT_NE(reader.mismatch(0, 0, 1, "A", 7), "");
}

TEST(ScreenReader, MismatchSaysWhatIsShownInstead)
{
    scenario::Font font = two_glyph_font();
    scenario::ScreenLevels levels {};
    draw(levels, font, 0, 0, 'A', 2);
    std::string why = scenario::ScreenReader(levels, font).mismatch(0, 0, 2, "B\xd1");
    EXPECT_NE(why.find("expected \"B\\xd1\""), std::string::npos) << why;
    EXPECT_NE(why.find("found \"A \""), std::string::npos) << why;
    EXPECT_NE(why.find("double size"), std::string::npos) << why;
}

// A text longer than any screen is refused when the script is read, however long: with
// 2^27 cells of 16 pixels its width no longer fits an int.
TEST(ScreenCommands, TextsThatCannotFitAreRefusedWhateverTheirLength)
{
    scenario::Registry commands = scenario::all_commands();
    const std::string huge(std::size_t { 1 } << 27, 'A');
    for (const char* name : { "expect-text", "wait-text" }) {
        const std::vector<scenario::Token> args = { { "0" }, { "0" }, { huge, true }, { "x2" } };
        EXPECT_THROW((*commands.find(name))(args), scenario::ParseError) << name;
        const std::vector<scenario::Token> one_too_many
            = { { "8" }, { "0" }, { std::string(20, 'A'), true }, { "x2" } };
        EXPECT_THROW((*commands.find(name))(one_too_many), scenario::ParseError) << name;
        const std::vector<scenario::Token> fits
            = { { "0" }, { "0" }, { std::string(20, 'A'), true }, { "x2" } };
        EXPECT_NO_THROW((*commands.find(name))(fits)) << name;
    }
}

} // namespace
