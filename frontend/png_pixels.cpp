// Greyscale and RGB pictures as PNG files, over whichever encoder the build has, and the
// names of the pictures a user saves.
#include "png.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace frontend {

namespace {
constexpr int PNG_GREY = 0, PNG_RGB = 2;
} // namespace

bool write_grey_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& greys,
    std::string& error)
{
    // The encoder gets a bare pointer with no length, so `greys` must hold at least width * height
    // bytes, rows packed without padding.
    return write_png_rows(path, width, height, PNG_GREY, 1, greys.data(), error);
}

bool write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint32_t>& pixels,
    std::string& error)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(pixels.size() * 3);
    for (std::uint32_t pixel : pixels) {
        // Shifting gives red, green, blue order whatever the host's byte order: 0x00123456 becomes
        // 12 34 56, and the top byte is dropped.
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 16));
        bytes.push_back(static_cast<std::uint8_t>(pixel >> 8));
        bytes.push_back(static_cast<std::uint8_t>(pixel));
    }
    return write_png_rows(path, width, height, PNG_RGB, 3, bytes.data(), error);
}

std::string next_free_capture_name()
{
    return next_free_name(".png");
}

std::string next_free_name(const char* extension)
{
    // Counts up from 1 on every call, so a gap left by a deleted file is filled first. The name is
    // not reserved: until the caller creates the file, another call returns the same one.
    for (int n = 1;; ++n) {
        char name[48];
        std::snprintf(name, sizeof name, "s3cev40-%04d%.8s", n, extension);
        if (!std::ifstream(name).good())
            return name;
    }
}

void report_saved(const std::string& name)
{
    // With a null buffer realpath allocates the result, hence the free; on failure it returns null
    // and the name is printed as given.
    char* full = ::realpath(name.c_str(), nullptr);
    std::fprintf(stderr, "s3cev40-sim: saved %s\n", full ? full : name.c_str());
    std::free(full);
}

} // namespace frontend
