// Screen checks for tests: what the firmware drew (its frame buffer), read back as text
// against the firmware's own font.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "harness.h"
#include "scenario/screen_reader.h"

namespace test {

class Screen {
public:
    // A snapshot of the frame buffer `lcd_buffer`.
    static Screen frame_buffer(Harness& harness);

    std::uint8_t pixel(int x, int y) const
    {
        return levels_[static_cast<std::size_t>(y * scenario::SCREEN_WIDTH + x)];
    }
    // `count` cells from (x, y); '?' for a cell that shows no glyph in black on white.
    std::string read(int x, int y, std::size_t count, int scale = 1) const;
    // Success when `text` is drawn at (x, y) in 8x16 (scale 1) or 16x32 (scale 2) cells;
    // only the pixels left of clip_x count (where a later cell overlaps the text's end).
    ::testing::AssertionResult shows(
        int x, int y, const std::string& text, int scale = 1, int clip_x = scenario::SCREEN_WIDTH) const;
    // Success when every pixel of the rectangle [x0, x1] x [y0, y1] is white.
    ::testing::AssertionResult blank(int x0, int y0, int x1, int y1) const;

private:
    Screen(const scenario::ScreenLevels& levels, const scenario::Font& font)
        : levels_(levels)
        , font_(font)
    {
    }
    scenario::ScreenLevels levels_;
    scenario::Font font_;
};

} // namespace test
