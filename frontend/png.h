// PNG files of the panel and the window (libpng natively; png_uncompressed.cpp where
// there is no libpng).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "panel_picture.h"

namespace frontend {

// Writes an 8-bit greyscale PNG; on failure returns false with the reason in `error`.
bool write_grey_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& greys,
    std::string& error);

// Writes an RGB PNG from pixels 0x00RRGGBB; on failure returns false with the reason.
bool write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels,
    std::string& error);

// The panel as shown, 320x240 8-bit grey: the picture of a scenario's screenshot.
inline bool write_panel_png(
    const std::string& path, const board::LcdController::Frame& panel, std::string& error)
{
    return write_grey_png(path, PANEL_WIDTH, PANEL_HEIGHT, panel_greys(panel), error);
}

// The encoder behind both (libpng natively, stored zlib blocks elsewhere): rows of
// `bytes_per_pixel`-byte pixels, colour type as PNG numbers it (0 grey, 2 RGB).
bool write_png_rows(const std::string& path, int width, int height, int colour_type, int bytes_per_pixel,
    const std::uint8_t* rows, std::string& error);

// The first s3cev40-NNNN.png (from 0001) that does not exist yet in the current directory;
// next_free_name gives it with another extension (".state").
std::string next_free_capture_name();
std::string next_free_name(const char* extension);
// Says on standard error where a picture the user asked for was saved.
void report_saved(const std::string& name);

// Reads an 8-bit greyscale PNG (for tests and checks); false with the reason on failure.
bool read_grey_png(
    const std::string& path, int& width, int& height, std::vector<std::uint8_t>& greys, std::string& error);

} // namespace frontend
