// The LCD driver on the virtual board: controller set-up, pixels, lines, boxes, the
// wallpaper copy and the text printers, checked through the frame buffer lcd_buffer.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

// Two 4-bit pixels share a byte, so 320 pixels take 160 bytes and 240 rows take 38400; change one
// of these numbers and the others must follow.
constexpr int WIDTH = 320, HEIGHT = 240, ROW_BYTES = 160, BUFFER_SIZE = 38400;
// Grey levels run from 0, which is white, to 0xf, which is black. Only the low four bits count.
constexpr std::uint32_t BLACK = 0xf, DARKGRAY = 0xa;
// Free SDRAM above the image and the screen bitmaps, for test data.
constexpr std::uint32_t SCRATCH = 0x0c500000;

using Pixel = std::pair<int, int>;

// The framework builds a new fixture for each test, so nothing drawn by one test reaches the next.
// The members initialise in declaration order: harness must stay first, because board and
// buffer_address are both obtained from it.
class LcdTest : public ::testing::Test {
protected:
    test::Harness harness;
    board::Board& board = harness.board();
    const std::uint32_t buffer_address = harness.symbol("lcd_buffer");

    // This is a snapshot, not a view: it has to be taken again after a driver call to see what the
    // call drew.
    std::vector<std::uint8_t> buffer() { return board.read_bytes(buffer_address, BUFFER_SIZE); }
    void fill_buffer(std::uint8_t byte)
    {
        board.write_bytes(buffer_address, std::vector<std::uint8_t>(BUFFER_SIZE, byte));
    }
    // The even pixel of a pair is in the high nibble, the odd one in the low nibble. Pixel (11,
    // 238) is in byte 238 * 160 + 5 = 38085, low half.
    static int level(const std::vector<std::uint8_t>& bytes, int x, int y)
    {
        std::uint8_t byte = bytes[static_cast<std::size_t>(y * ROW_BYTES + x / 2)];
        return (x % 2 == 0) ? byte >> 4 : byte & 0xf;
    }

    std::uint32_t call(const std::string& function, std::vector<std::uint32_t> args)
    {
        return harness.call(function, args);
    }

    // The pixels whose level differs from `background`.
    std::set<Pixel> pixels_not(int background)
    {
        // One snapshot serves all 76800 pixels. A pixel drawn in the background level itself can't
        // be found this way, so callers fill the buffer with a level that the drawing doesn't use.
        std::vector<std::uint8_t> bytes = buffer();
        std::set<Pixel> found;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                if (level(bytes, x, y) != background)
                    found.insert({ x, y });
            }
        }
        return found;
    }
};

// Both corners are included, unlike the driver's ranges, which stop before their end. A horizontal
// line from 0 to 4 with thickness 2 is therefore rectangle(0, 0, 3, 1).
std::set<Pixel> rectangle(int x0, int y0, int x1, int y1)
{
    std::set<Pixel> pixels;
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x)
            pixels.insert({ x, y });
    }
    return pixels;
}

TEST_F(LcdTest, PutpixelSetsOneNibbleOfItsByte)
{
    harness.call("lcd_clear");
    harness.call("lcd_putpixel", { 0, 0, 15 });
    EXPECT_EQ(buffer()[0], 0xf0);
    // The odd pixel goes into the low nibble and must leave its neighbour's 0xf alone: 0xf0
    // becomes 0xf5.
    harness.call("lcd_putpixel", { 1, 0, 5 });
    EXPECT_EQ(buffer()[0], 0xf5);
    // The last pixel of the screen is the low nibble of byte 239 * 160 + 159 = 38399, the last of
    // the buffer.
    harness.call("lcd_putpixel", { 319, 239, 15 });
    std::vector<std::uint8_t> bytes = buffer();
    EXPECT_EQ(bytes[BUFFER_SIZE - 1], 0x0f);
    // Looking at the whole screen also catches a write that landed anywhere else.
    EXPECT_EQ(pixels_not(0), (std::set<Pixel> { { 0, 0 }, { 1, 0 }, { 319, 239 } }));
}

TEST_F(LcdTest, GetpixelReturnsTheLevelStoredAndKeepsTheNeighbour)
{
    // Pixel (10, 7) is written twice on purpose. Level 12 merely ORed over 9 would read back as
    // 13, so the old nibble has to be cleared first, and the 3 written to (11, 7) in between has
    // to survive that.
    fill_buffer(0x00);
    const std::vector<std::pair<Pixel, std::uint32_t>> writes
        = { { { 10, 7 }, 9 }, { { 11, 7 }, 3 }, { { 10, 7 }, 12 }, { { 0, 239 }, 1 }, { { 319, 0 }, 14 } };
    for (const auto& [pixel, c] : writes)
        harness.call("lcd_putpixel", { std::uint32_t(pixel.first), std::uint32_t(pixel.second), c });
    EXPECT_EQ(harness.call("lcd_getpixel", { 10, 7 }), 12u);
    EXPECT_EQ(harness.call("lcd_getpixel", { 11, 7 }), 3u);
    EXPECT_EQ(harness.call("lcd_getpixel", { 0, 239 }), 1u);
    EXPECT_EQ(harness.call("lcd_getpixel", { 319, 0 }), 14u);
    // This pixel shares its byte with (0, 239), which holds 1.
    EXPECT_EQ(harness.call("lcd_getpixel", { 1, 239 }), 0u);
}

// Off-screen pixels are ignored and colours keep their low nibble, so neither can reach
// memory beyond the buffer or the other pixel of a byte.
TEST_F(LcdTest, StrayPixelsAndColoursStayInsideTheirPixel)
{
    fill_buffer(0x00);
    // The first byte past the buffer is where pixel (0, 240) would fall: 240 * 160 = 38400. Pixel
    // (320, 0) would instead land inside the buffer, as (0, 1), so both the screen and the memory
    // after it are compared.
    const std::uint32_t after = buffer_address + BUFFER_SIZE;
    std::vector<std::uint8_t> beyond = board.read_bytes(after, 4096);
    for (auto [x, y] : std::vector<Pixel> { { 320, 0 }, { 0, 240 }, { 65535, 65535 }, { 400, 200 } }) {
        harness.call("lcd_putpixel", { std::uint32_t(x), std::uint32_t(y), 15 });
    }
    EXPECT_EQ(pixels_not(0), std::set<Pixel> {});
    EXPECT_EQ(board.read_bytes(after, 4096), beyond);
    // Without the cut to four bits, bit 4 of 0x1f would spill into pixel (0, 0) and the byte would
    // be 0x1f.
    harness.call("lcd_putpixel", { 1, 0, 0x1f });
    EXPECT_EQ(buffer()[0], 0x0f);
    EXPECT_EQ(harness.call("lcd_getpixel", { 320, 5 }), 0u);
}

TEST_F(LcdTest, ClearMakesEveryByteWhite)
{
    // Both nibbles start out non-zero and different, so a clear that missed either half of a byte
    // would show.
    fill_buffer(0xa7);
    harness.call("lcd_clear");
    EXPECT_EQ(buffer(), std::vector<std::uint8_t>(BUFFER_SIZE, 0));
}

TEST_F(LcdTest, LinesCoverTheirHalfOpenRangesAndThickness)
{
    struct Case {
        const char* function;
        std::vector<std::uint32_t> args;
        std::set<Pixel> drawn;
    };
    // The arguments are start, end, the fixed coordinate, colour and thickness. Equal ends,
    // reversed ends and zero thickness draw nothing. In the last two cases a 16-bit sum would
    // wrap: 239 + 0xffff = 65774 would become 238, below the start, and the line would vanish
    // instead of being clipped at the screen edge.
    const std::vector<Case> cases = {
        { "lcd_draw_hline", { 10, 10, 0, BLACK, 3 }, {} },
        { "lcd_draw_hline", { 12, 10, 0, BLACK, 3 }, {} },
        { "lcd_draw_vline", { 10, 20, 0, BLACK, 0 }, {} },
        { "lcd_draw_hline", { 0, 4, 0, BLACK, 2 }, rectangle(0, 0, 3, 1) },
        { "lcd_draw_vline", { 5, 9, 100, BLACK, 3 }, rectangle(100, 5, 102, 8) },
        // y + width and x + width are not cut to 16 bits.
        { "lcd_draw_hline", { 0, 2, 239, BLACK, 0xffff }, rectangle(0, 239, 1, 239) },
        { "lcd_draw_vline", { 0, 3, 318, BLACK, 0xffff }, rectangle(318, 0, 319, 2) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + "(" + std::to_string(c.args[0]) + ", "
            + std::to_string(c.args[1]) + ", " + std::to_string(c.args[2]) + ", ..., "
            + std::to_string(c.args[4]) + ")");
        fill_buffer(0x00);
        call(c.function, c.args);
        EXPECT_EQ(pixels_not(0), c.drawn);
    }
}

TEST_F(LcdTest, BoxClosesItsCornersAndLeavesTheInside)
{
    fill_buffer(0x55);
    // The right and bottom coordinates are where those sides begin, not where the box ends: with
    // thickness 5 the right side covers x 200 to 204 and the bottom one y 50 to 54. That leaves 10
    // to 199 by 10 to 49 untouched.
    call("lcd_draw_box", { 5, 5, 200, 50, BLACK, 5 });
    std::set<Pixel> frame;
    for (const Pixel& p : rectangle(5, 5, 204, 54)) {
        bool inside = p.first >= 10 && p.first <= 199 && p.second >= 10 && p.second <= 49;
        if (!inside)
            frame.insert(p);
    }
    EXPECT_EQ(pixels_not(5), frame);
    // The set comparison only proves that these pixels are no longer 5; this loop proves that they
    // are black. ASSERT ends the test at the first wrong pixel.
    for (const Pixel& p : frame) {
        ASSERT_EQ(harness.call("lcd_getpixel", { std::uint32_t(p.first), std::uint32_t(p.second) }), BLACK);
    }
}

// A 4-bit BMP file image: the offset field, a header and palette that are never read, and
// 240 stored rows of 160 bytes, the first the bottom row of the picture.
std::vector<std::uint8_t> make_bitmap(std::uint32_t offset, const std::vector<std::uint8_t>& pixel_array)
{
    // The offset must be at least 14, since its own four bytes are stored at 10 to 13, low byte
    // first: 118 gives 0x76, 0, 0, 0. The 0xcc filler would show up on screen if the copy started
    // too early.
    std::vector<std::uint8_t> file(offset, 0xcc);
    file[0] = 'B';
    file[1] = 'M';
    for (int i = 0; i < 4; ++i)
        file[10 + i] = static_cast<std::uint8_t>(offset >> (8 * i));
    file.insert(file.end(), pixel_array.begin(), pixel_array.end());
    return file;
}

TEST_F(LcdTest, WallpaperCopiesRowsBottomUpInvertedFromTheOffset)
{
    // The pattern wraps at 256 but never repeats within a column of 240 rows or a row of 160
    // bytes, so a copy shifted by any row or byte is noticed.
    std::vector<std::uint8_t> stored(BUFFER_SIZE);
    for (int row = 0; row < HEIGHT; ++row) {
        for (int k = 0; k < ROW_BYTES; ++k) {
            stored[static_cast<std::size_t>(row * ROW_BYTES + k)]
                = static_cast<std::uint8_t>(row * 7 + k * 3);
        }
    }
    std::fill(stored.begin(), stored.begin() + ROW_BYTES, 0x00); // first stored row: index 0
    // A byte with unequal halves in the second stored row, which ends up on screen row 238, shows
    // whether the two pixels of a byte keep their order.
    stored[ROW_BYTES + 5] = 0x0f;
    // Two offsets prove that the driver follows the file's field and not a fixed header size. The
    // buffer is refilled each time, so the first copy can't satisfy the second check.
    for (std::uint32_t offset : { 118u, 70u }) {
        SCOPED_TRACE("offset " + std::to_string(offset));
        fill_buffer(0x5a);
        board.write_bytes(SCRATCH, make_bitmap(offset, stored));
        harness.call("lcd_putWallpaper", { SCRATCH });
        std::vector<std::uint8_t> bytes = buffer();
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - ROW_BYTES, bytes.end()),
            std::vector<std::uint8_t>(ROW_BYTES, 0xff));
        // 0x0f inverted is 0xf0: pixel 10 becomes black and pixel 11 white.
        EXPECT_EQ(bytes[238 * ROW_BYTES + 5], 0xf0);
        EXPECT_EQ(level(bytes, 10, 238), 15);
        EXPECT_EQ(level(bytes, 11, 238), 0);
        for (int y = 0; y < HEIGHT; ++y) {
            for (int k = 0; k < ROW_BYTES; ++k) {
                std::uint8_t source = stored[static_cast<std::size_t>((HEIGHT - 1 - y) * ROW_BYTES + k)];
                // The cast is needed because ~ works on int: ~0x0f is a negative number, not 0xf0.
                ASSERT_EQ(
                    bytes[static_cast<std::size_t>(y * ROW_BYTES + k)], static_cast<std::uint8_t>(~source))
                    << "row " << y << " byte " << k;
            }
        }
    }
}

TEST_F(LcdTest, InitProgramsTheControllerInOrderAndLeavesVideoOff)
{
    // The recorded writes are compared as a list, so an extra, missing or reordered register write
    // fails the test.
    auto writes = harness.register_writes_during([&] { harness.call("lcd_init"); });
    // The addresses come from the symbol, so the expectation holds wherever the image places
    // lcd_buffer. The registers take them halved, and the end address is first reduced to its low
    // 22 bits.
    const std::uint32_t start = buffer_address, end = buffer_address + BUFFER_SIZE;
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        { "DITHMODE", 0x12210 },
        { "DP1_2", 0xa5a5 },
        { "DP4_7", 0xba5da65 },
        { "DP3_5", 0xa5a5f },
        { "DP2_3", 0xd6b },
        { "DP5_7", 0xeb7b5ed },
        { "DP3_4", 0x7dbe },
        { "DP4_5", 0x7ebdf },
        { "DP6_7", 0x7fdfbfe },
        { "REDLUT", 0 },
        { "GREENLUT", 0 },
        { "BLUELUT", 0 },
        { "LCDCON1", 0x1c020 },
        { "LCDCON2", 0x13cef },
        { "LCDCON3", 0 },
        { "LCDSADDR1", 0x10000000u | (start >> 1) },
        { "LCDSADDR2", 0x20000000u | ((end & 0x3fffff) >> 1) },
        { "LCDSADDR3", 0x50 },
        { "LCDCON1", 0x1c020 },
    };
    EXPECT_EQ(writes, expected);
    EXPECT_EQ(harness.call("lcd_status"), 0u);
}

TEST_F(LcdTest, StatusFollowsOnAndOffAndTheBufferSurvives)
{
    harness.call("lcd_init");
    harness.call("lcd_clear");
    harness.call("lcd_putpixel", { 20, 30, 9 });
    std::vector<std::uint8_t> drawn = buffer();
    harness.call("lcd_on");
    EXPECT_EQ(harness.call("lcd_status"), 1u);
    // Only the low 22 bits are compared. Switching on changes bit 0 alone, 0x1c020 to 0x1c021, and
    // switching off restores it.
    EXPECT_EQ(board.lcd().read(0, 4) & 0x3fffff, 0x1c021u);
    harness.call("lcd_off");
    EXPECT_EQ(harness.call("lcd_status"), 0u);
    EXPECT_EQ(board.lcd().read(0, 4) & 0x3fffff, 0x1c020u);
    EXPECT_EQ(buffer(), drawn);
}

// Text: each character paints its whole cell, glyph in the colour, the rest white.
class LcdTextTest : public LcdTest {
protected:
    // The expected glyphs come from the image's own table: 256 characters of 16 bytes, one byte a
    // row.
    const std::vector<std::uint8_t> font = board.read_bytes(harness.symbol("font"), 4096);

    std::uint32_t put_string(const std::string& text)
    {
        // Every string goes to the same address, so a new one replaces the last; use the result
        // before calling again.
        harness.write_string(SCRATCH, text);
        return SCRATCH;
    }

    // Level of pixel (x, y) of `text` drawn at the origin in cells of 8x16 times `scale`.
    int expected_level(const std::string& text, int scale, std::uint32_t color, int x, int y) const
    {
        // The cast keeps characters such as 0xf3 from becoming a negative index. At scale 2, pixel
        // (21, 5) is in character 21 / 16 = 1, column 5 / 2 = 2, row 2, and is tested with mask
        // 0x20, as bit 7 is the leftmost column.
        auto ch = static_cast<std::uint8_t>(text[static_cast<std::size_t>(x / (8 * scale))]);
        int column = (x % (8 * scale)) / scale, row = y / scale;
        bool set = font[ch * 16u + static_cast<unsigned>(row)] & (0x80 >> column);
        return set ? static_cast<int>(color) : 0;
    }

    // Success when the cells of `text` at (x0, y0) hold it and every other pixel is still
    // `background`.
    ::testing::AssertionResult shows(
        int x0, int y0, const std::string& text, int scale, std::uint32_t color, int background)
    {
        std::vector<std::uint8_t> bytes = buffer();
        int width = static_cast<int>(text.size()) * 8 * scale, height = 16 * scale;
        for (int y = 0; y < HEIGHT; ++y) {
            for (int x = 0; x < WIDTH; ++x) {
                bool in_text = x >= x0 && x < x0 + width && y >= y0 && y < y0 + height;
                // expected_level indexes the text by x, so it may only be asked about pixels
                // inside the text's cells.
                int want = in_text ? expected_level(text, scale, color, x - x0, y - y0) : background;
                if (level(bytes, x, y) != want) {
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                                         << level(bytes, x, y) << ", expected " << want;
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
};

TEST_F(LcdTextTest, CharacterPaintsItsWholeCellWhiteBehindTheGlyph)
{
    for (std::uint32_t color : { BLACK, DARKGRAY }) {
        SCOPED_TRACE("colour " + std::to_string(color));
        // A black screen makes the white part of the cell visible as a change.
        fill_buffer(0xff);
        harness.call("lcd_putchar", { 0, 0, color, 'A' });
        EXPECT_TRUE(shows(0, 0, "A", 1, color, 15));
    }
}

TEST_F(LcdTextTest, DoubleSizeCharacterCoversExactlyItsCellIn2x2Blocks)
{
    fill_buffer(0x55);
    // The odd x makes the cell start and end in the middle of a byte: it covers 101 to 116, and
    // pixels 100 and 117 must keep their 5.
    harness.call("lcd_putchar_x2", { 101, 51, BLACK, 'g' });
    EXPECT_TRUE(shows(101, 51, "g", 2, BLACK, 5));
}

TEST_F(LcdTextTest, StringsDrawEveryByteOneCellApart)
{
    // Control codes, the newline included, are drawn as glyphs and do not move the position. A
    // character placed after a \x escape must not be a hex digit, or the compiler takes it into
    // the escape.
    const std::string text = "A\x01\n \xf3z\xd1\xf1";
    fill_buffer(0xff);
    harness.call("lcd_puts", { 16, 32, BLACK, put_string(text) });
    EXPECT_TRUE(shows(16, 32, text, 1, BLACK, 15));

    fill_buffer(0xff);
    harness.call("lcd_puts_x2", { 0, 100, BLACK, put_string(text) });
    EXPECT_TRUE(shows(0, 100, text, 2, BLACK, 15));
    std::vector<std::uint8_t> bytes = buffer();
    // Bytes 0xd1 and 0xf1 are characters 6 and 7, so at 16 pixels each their cells start at x 96
    // and 112. The font gives both the same glyph.
    for (int y = 100; y < 132; ++y) {
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(level(bytes, 96 + x, y), level(bytes, 112 + x, y)) << "Ñ and ñ differ";
    }
}

TEST_F(LcdTextTest, SpacesEraseTextAndAnEmptyStringDrawsNothing)
{
    fill_buffer(0x00);
    harness.call("lcd_puts", { 40, 40, BLACK, put_string("HOLA") });
    harness.call("lcd_puts", { 40, 40, BLACK, put_string("    ") });
    EXPECT_EQ(pixels_not(0), std::set<Pixel> {});
    // On a white screen a stray blank cell would go unseen, hence the grey fill.
    fill_buffer(0x55);
    harness.call("lcd_puts_x2", { 40, 40, BLACK, put_string("") });
    EXPECT_EQ(pixels_not(5), std::set<Pixel> {});
}

// A string longer than an 8-bit index can count still ends; cells off the screen are
// dropped.
TEST_F(LcdTextTest, LongStringEndsAndIsCutAtTheScreenEdge)
{
    fill_buffer(0x55);
    // Only 320 / 8 = 40 cells fit. The rest must not wrap onto the next text row, which is why
    // everything below y 16 is expected to stay 5.
    harness.call("lcd_puts", { 0, 0, BLACK, put_string(std::string(300, 'M')) });
    EXPECT_TRUE(shows(0, 0, std::string(40, 'M'), 1, BLACK, 5));
}

TEST_F(LcdTextTest, NumbersAreDrawnLeftAlignedWithinTheirCells)
{
    struct Case {
        const char* function;
        std::uint32_t value;
        std::string text;
        int scale;
    };
    // The lowest integer has no positive counterpart in 32 bits and gives the longest text, 11
    // characters. Hex is in capitals without leading zeros, yet 0 still prints one digit.
    const std::vector<Case> cases = {
        { "lcd_putint", 0, "0", 1 },
        { "lcd_putint", static_cast<std::uint32_t>(-5), "-5", 1 },
        { "lcd_putint", 99999999, "99999999", 1 },
        { "lcd_putint", 0x7fffffff, "2147483647", 1 },
        { "lcd_putint", 0x80000000, "-2147483648", 1 },
        { "lcd_putint_x2", static_cast<std::uint32_t>(-7), "-7", 2 },
        { "lcd_putint_x2", 1234, "1234", 2 },
        { "lcd_putint_x2", 0x80000000, "-2147483648", 2 },
        { "lcd_puthex", 0x1a0, "1A0", 1 },
        { "lcd_puthex", 0x10, "10", 1 },
        { "lcd_puthex", 0, "0", 1 },
        { "lcd_puthex", 0xffffffff, "FFFFFFFF", 1 },
        { "lcd_puthex", 0xabcdef, "ABCDEF", 1 },
        { "lcd_puthex_x2", 0x1a0, "1A0", 2 },
        { "lcd_puthex_x2", 0xffffffff, "FFFFFFFF", 2 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.function) + " " + c.text);
        // The grey fill reveals padding: a blank cell painted before or after the digits would
        // turn white.
        fill_buffer(0x55);
        // The printers' buffers live on the stack: writing past one would show in the
        // registers the callee must save.
        std::vector<std::uint32_t> saved;
        // Registers r4 to r11 belong to the caller under the ARM calling convention. Each gets its
        // own mark, 0x5eed0004 for r4, so a swapped restore is noticed as well as a lost value.
        for (int r = 4; r <= 11; ++r) {
            saved.push_back(0x5eed0000u + static_cast<std::uint32_t>(r));
            board.set_reg(r, saved.back());
        }
        const std::uint32_t sp = board.reg(13);
        harness.call(c.function, { 8, 16, BLACK, c.value });
        EXPECT_TRUE(shows(8, 16, c.text, c.scale, BLACK, 5));
        for (int r = 4; r <= 11; ++r)
            EXPECT_EQ(board.reg(r), saved[static_cast<std::size_t>(r - 4)]) << "r" << r;
        EXPECT_EQ(board.reg(13), sp);
    }
}

} // namespace
