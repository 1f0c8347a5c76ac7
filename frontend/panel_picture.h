// The LCD panel as a picture, shared by the window, the web page and screenshots: the 16
// grey levels as plain greys or in the STN panel's grey-green, and the panel's pixels
// through such a palette.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "board/devices/lcd_controller.h"

namespace frontend {

constexpr int PANEL_WIDTH = board::LcdController::WIDTH, PANEL_HEIGHT = board::LcdController::HEIGHT;

// The 8-bit grey a panel level shows as: 0 (white) is 255, 15 (black) is 0.
constexpr std::uint8_t grey_of_level(std::uint8_t level)
{
    return static_cast<std::uint8_t>(255 - 17 * level);
}

// The panel as 320x240 8-bit greys, row by row.
std::vector<std::uint8_t> panel_greys(const board::LcdController::Frame& panel);

// The colour, 0xRRGGBB, that a grey level (0 white .. 15 black) shows in: on an STN
// panel's grey-green, or in plain greys.
std::uint32_t panel_colour(int level, bool grey_green);
using Palette = std::array<std::uint32_t, 16>;
Palette panel_palette(bool grey_green);

// Writes the panel's pixels through `palette`, `pitch` pixels from one row to the next.
void paint_panel(const board::LcdController::Frame& panel, const Palette& palette, std::uint32_t* out,
    std::size_t pitch = PANEL_WIDTH);

} // namespace frontend
