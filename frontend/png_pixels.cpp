// Greyscale and RGB pictures as PNG files, over whichever encoder the build has.
#include "png.h"

namespace frontend {

namespace {
// Colour types as the PNG format numbers them, so no libpng header is needed here.
constexpr int PNG_GREY = 0, PNG_RGB = 2;
} // namespace

bool write_grey_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& greys,
    std::string& error)
{
    // One byte per pixel: `greys` must hold width * height bytes.
    return write_png_rows(path, width, height, PNG_GREY, 1, greys.data(), error);
}

bool write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels,
    std::string& error)
{
    // Shifts give R, G, B order whatever the host's byte order: 0x00123456 becomes 12 34 56, and
    // the top byte is dropped.
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels.size() * 3);
    for (std::uint32_t pixel : pixels) {
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 16));
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<std::uint8_t>(pixel));
    }
    return write_png_rows(path, width, height, PNG_RGB, 3, bytes.data(), error);
}

} // namespace frontend
