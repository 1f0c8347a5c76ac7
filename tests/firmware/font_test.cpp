// The 8x16 font table in the firmware image: the cell layout every glyph keeps, the fixed
// Ñ/ñ glyph, the empty codes, and that the table is the one its text source describes.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"

namespace {

// The whole table is copied out of the image once, and the tests then work on that copy through
// row() and the helpers built on it. Some tests check rules of layout, such as blank edges, the
// baseline and which codes are empty. The last one parses the text drawing of the font into the
// same byte format and compares all 256 codes. A glyph is 16 bytes, one per row from the top, with
// the leftmost pixel in the highest bit.
constexpr int ROWS = 16;
constexpr unsigned N_TILDE = 0xd1, n_TILDE = 0xf1;

class FontTest : public ::testing::Test {
protected:
    // GoogleTest runs this once before the suite's first test. The harness can go out of scope
    // because the bytes have been copied, and the tests share them read-only.
    static void SetUpTestSuite()
    {
        test::Harness harness;
        font_ = harness.board().read_bytes(harness.symbol("font"), 256 * ROWS);
    }
    static std::vector<std::uint8_t> font_;

    // Glyphs lie one after another in code order: row 3 of 'A' (65) is byte 65 * 16 + 3 = 1043.
    static std::uint8_t row(unsigned code, int r) { return font_[code * ROWS + static_cast<unsigned>(r)]; }
    static bool empty(unsigned code)
    {
        for (int r = 0; r < ROWS; ++r) {
            if (row(code, r))
                return false;
        }
        return true;
    }
    // Gives -1 for an empty glyph, as last_row does, so callers must not take the result as an
    // index unchecked.
    static int first_row(unsigned code)
    {
        for (int r = 0; r < ROWS; ++r) {
            if (row(code, r))
                return r;
        }
        return -1;
    }
    static int last_row(unsigned code)
    {
        for (int r = ROWS - 1; r >= 0; --r) {
            if (row(code, r))
                return r;
        }
        return -1;
    }
    static std::string name(unsigned code)
    {
        return "glyph '" + std::string(1, static_cast<char>(code)) + "'";
    }
};

std::vector<std::uint8_t> FontTest::font_;

TEST_F(FontTest, EveryGlyphKeepsRows0And14And15AndColumn7Blank)
{
    for (unsigned code = 0; code < 256; ++code) {
        SCOPED_TRACE("code " + std::to_string(code));
        EXPECT_EQ(row(code, 0), 0);
        EXPECT_EQ(row(code, 14), 0);
        EXPECT_EQ(row(code, 15), 0);
        bool column7 = false;
        for (int r = 0; r < ROWS; ++r)
            column7 = column7 || (row(code, r) & 1);
        // Column 7 is bit 0, the rightmost pixel. The comparison works both ways: '%' has to use
        // that column and the other codes must leave it blank.
        EXPECT_EQ(column7, code == '%');
    }
}

TEST_F(FontTest, PrintableAsciiHasGlyphsAndOtherCodesAreEmptyExceptNTilde)
{
    for (unsigned code = 0; code < 256; ++code) {
        // The range starts after the space (0x20) and stops before 0x7f, so both of those must be
        // empty.
        bool has_glyph = (code >= 0x21 && code <= 0x7e) || code == N_TILDE || code == n_TILDE;
        EXPECT_EQ(!empty(code), has_glyph) << "code 0x" << std::hex << code;
    }
}

TEST_F(FontTest, NTildeIsTheFixedLowerCaseGlyphAtBothCodes)
{
    const std::vector<std::uint8_t> glyph
        = { 0x00, 0x00, 0x76, 0xdc, 0x00, 0x00, 0xdc, 0x66, 0x66, 0x66, 0x66, 0x66, 0x00, 0x00, 0x00, 0x00 };
    for (unsigned code : { N_TILDE, n_TILDE }) {
        EXPECT_EQ(
            std::vector<std::uint8_t>(font_.begin() + code * ROWS, font_.begin() + (code + 1) * ROWS), glyph);
    }
}

TEST_F(FontTest, GlyphsSitOnTheBaselineOfRow11)
{
    struct Group {
        std::string characters;
        int first, last; // -1: not fixed
    };
    // Both ends are fixed for capitals, digits and letters of regular height. Where shapes differ,
    // as with the tops of "it", one end is left open with -1.
    const std::vector<Group> groups = {
        { "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789", 3, 11 },
        { "bdfhkl", 3, 11 },
        { "acemnorsuvwxz", 6, 11 },
        { "gjpqy", -1, 13 },
        { "it", -1, 11 },
        { ",", -1, 12 },
        { "_", 13, 13 },
        { "\"'`", 2, -1 },
        { "^$", 1, -1 },
    };
    for (const Group& group : groups) {
        for (char c : group.characters) {
            auto code = static_cast<unsigned char>(c);
            if (group.first >= 0) {
                EXPECT_EQ(first_row(code), group.first) << name(code) << " starts";
            }
            if (group.last >= 0) {
                EXPECT_EQ(last_row(code), group.last) << name(code) << " ends";
            }
        }
    }
}

TEST_F(FontTest, OnlyQuotesAccentsCaretAndDollarRiseAboveRow3AndNothingPassesRow13)
{
    const std::string above = "\"'`^$";
    for (unsigned code = 0x21; code <= 0x7e; ++code) {
        // An equality, so the listed characters must rise above row 3 and the others must not. An
        // empty glyph fails here as well, because its -1 is below 3.
        EXPECT_EQ(first_row(code) < 3, above.find(static_cast<char>(code)) != std::string::npos)
            << name(code);
        EXPECT_LE(last_row(code), 13) << name(code);
    }
}

// The table must be regenerated whenever the drawn glyphs change.
std::map<unsigned, std::vector<std::uint8_t>> parse_font_source(const std::string& path)
{
    std::ifstream in(path);
    std::map<unsigned, std::vector<std::uint8_t>> glyphs;
    std::string line;
    // Points into the map, whose elements stay in place when further glyphs are inserted.
    std::vector<std::uint8_t>* current = nullptr;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        // This test has to come first: until a glyph has its 16 rows, a leading '#' is a pixel,
        // and only afterwards does it mark a comment. Blank lines are skipped even inside a glyph.
        if (current && current->size() < ROWS) {
            std::uint8_t bits = 0;
            for (int k = 0; k < 8; ++k) {
                // "##......" gives 0x80 | 0x40 = 0xc0. A row shorter than eight characters makes
                // at() throw, and characters past the eighth are ignored.
                if (line.at(static_cast<std::size_t>(k)) == '#')
                    bits |= static_cast<std::uint8_t>(0x80 >> k);
            }
            current->push_back(bits);
        } else if (line[0] != '#') {
            // The code is the hexadecimal text before the first space, or the whole line if there
            // is none.
            current = &glyphs[std::stoul(line.substr(0, line.find(' ')), nullptr, 16)];
        }
    }
    return glyphs;
}

TEST_F(FontTest, TableMatchesItsTextSource)
{
    auto glyphs = parse_font_source(test::assets_dir() + "/font8x16.txt");
    // A file that cannot be opened yields no glyphs, and the test stops here instead of reporting
    // a mismatch for each drawn code.
    ASSERT_FALSE(glyphs.empty());
    for (unsigned code = 0; code < 256; ++code) {
        auto found = glyphs.find(code);
        // A code without a drawing is expected to be sixteen zero bytes in the table.
        std::vector<std::uint8_t> drawn
            = found == glyphs.end() ? std::vector<std::uint8_t>(ROWS, 0) : found->second;
        EXPECT_EQ(
            std::vector<std::uint8_t>(font_.begin() + code * ROWS, font_.begin() + (code + 1) * ROWS), drawn)
            << "code 0x" << std::hex << code << ": run firmware/assets/make_font.py";
    }
}

} // namespace
