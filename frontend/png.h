// Greyscale PNG files of the panel (libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/devices/lcd_controller.h"

namespace frontend {

// The 8-bit grey a panel level shows as: 0 (white) is 255, 15 (black) is 0.
constexpr std::uint8_t grey_of_level(std::uint8_t level)
{
    return static_cast<std::uint8_t>(255 - 17 * level);
}

// The panel as 320x240 8-bit greys, row by row.
std::vector<std::uint8_t> panel_greys(const board::LcdController::Frame& panel);

// Writes an 8-bit greyscale PNG; on failure returns false with the reason in `error`.
bool write_grey_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& greys,
    std::string& error);

// Writes an RGB PNG from pixels 0x00RRGGBB; on failure returns false with the reason.
bool write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels,
    std::string& error);

// Reads an 8-bit greyscale PNG (for tests and checks); false with the reason on failure.
bool read_grey_png(
    const std::string& path, int& width, int& height, std::vector<std::uint8_t>& greys, std::string& error);

} // namespace frontend
