/*
 * Turns 4-bit panel levels into pixels. panel_greys maps them straight to 8-bit greys, while
 * paint_panel looks them up in a table that panel_palette fills through panel_colour, so the
 * blending is done 16 times and not once per pixel.
 */
#include "panel_picture.h"

namespace frontend {

namespace {

// An STN panel: pixels off are a pale grey-green, fully on a dark blue-green.
constexpr std::uint32_t STN_WHITE = 0xb9c7a4, STN_BLACK = 0x1d2a26;

// Mixes the three channels separately, in signed ints because b - a may be negative. Red at level
// 5 of 15 is 185 + (29 - 185) * 5 / 15 = 133.
std::uint32_t blend(std::uint32_t from, std::uint32_t to, int step, int steps)
{
    std::uint32_t out = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        int a = static_cast<int>((from >> shift) & 0xff), b = static_cast<int>((to >> shift) & 0xff);
        out |= static_cast<std::uint32_t>(a + (b - a) * step / steps) << shift;
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> panel_greys(const board::LcdController::Frame& panel)
{
    std::vector<std::uint8_t> greys(panel.size());
    for (std::size_t i = 0; i < panel.size(); ++i) {
        greys[i] = grey_of_level(panel[i] & 0xf);
    }
    return greys;
}

std::uint32_t panel_colour(int level, bool grey_green)
{
    if (grey_green)
        return blend(STN_WHITE, STN_BLACK, level, 15);
    std::uint32_t grey = grey_of_level(static_cast<std::uint8_t>(level));
    return grey << 16 | grey << 8 | grey;
}

Palette panel_palette(bool grey_green)
{
    Palette palette {};
    for (int level = 0; level < 16; ++level)
        palette[level] = panel_colour(level, grey_green);
    return palette;
}

void paint_panel(
    const board::LcdController::Frame& panel, const Palette& palette, std::uint32_t* out, std::size_t pitch)
{
    // `pitch` counts pixels, not bytes; the mask keeps the index inside the 16 palette entries.
    for (int y = 0; y < PANEL_HEIGHT; ++y) {
        std::uint32_t* row = out + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < PANEL_WIDTH; ++x)
            row[x] = palette[panel[static_cast<std::size_t>(y) * PANEL_WIDTH + x] & 0xf];
    }
}

} // namespace frontend
