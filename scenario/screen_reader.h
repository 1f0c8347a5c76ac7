// Reads text back from a 320x240 picture of grey levels by matching its character cells
// against the firmware's own glyph table: the scenario commands, the soak's checker and
// the tests use it to check what the scale shows.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "board/board.h"

namespace scenario {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 240;
constexpr int GLYPHS = 256;
constexpr int GLYPH_ROWS = 16;
constexpr int GLYPH_COLUMNS = 8;
constexpr std::uint8_t INK = 15; // the firmware draws all its text in BLACK...
constexpr std::uint8_t PAPER = 0; // ...on WHITE

// Grey level 0 (white) to 15 (black) of every pixel, row by row.
using ScreenLevels = std::array<std::uint8_t, std::size_t { SCREEN_WIDTH } * SCREEN_HEIGHT>;
// One byte per glyph row, bit 7 the leftmost pixel, glyph of code c at c * 16.
using Font = std::array<std::uint8_t, std::size_t { GLYPHS } * GLYPH_ROWS>;

// The glyph table `font` from the firmware's memory.
Font firmware_font(board::Board& board);
// The frame buffer `lcd_buffer` from the firmware's memory (two pixels a byte, high nibble
// left), and the panel as the LCD controller last showed it.
ScreenLevels frame_buffer(board::Board& board);
const ScreenLevels& panel(board::Board& board);

// Text cells are 8x16 pixels at scale 1 and 16x32 at scale 2.
class ScreenReader {
public:
    ScreenReader(const ScreenLevels& levels, const Font& font);

    std::uint8_t level(int x, int y) const { return levels_[y * SCREEN_WIDTH + x]; }
    // True when the cell at (x, y) shows exactly the glyph of `code` in INK on PAPER. Only
    // the pixel columns left of `clip_x` are compared: a cell drawn after this one may
    // overlap its right edge.
    bool shows(int x, int y, int scale, std::uint8_t code, int clip_x = SCREEN_WIDTH) const;
    // The code whose glyph the cell shows (a printable character preferred when glyphs are
    // alike, so a blank cell reads as a space); nullopt when it shows no glyph.
    std::optional<std::uint8_t> code_at(int x, int y, int scale) const;
    // `count` cells from (x, y), one cell width apart; '?' for a cell that shows no glyph.
    std::string read(int x, int y, int scale, std::size_t count) const;
    // Empty when `text` is shown at (x, y) (left of clip_x); otherwise says what is there.
    std::string mismatch(int x, int y, int scale, const std::string& text, int clip_x = SCREEN_WIDTH) const;

private:
    // The cell's pattern as glyph rows, or nullopt if a pixel is neither INK nor PAPER or a
    // scaled block is not uniform or the cell leaves the screen.
    std::optional<std::array<std::uint8_t, GLYPH_ROWS>> pattern(int x, int y, int scale) const;

    const ScreenLevels& levels_;
    const Font& font_;
};

} // namespace scenario
