// The PNG writer of builds without libpng, read back with libpng: a panel-sized picture
// (more than one stored deflate block) comes back pixel for pixel.
#include <gtest/gtest.h>

#include "files.h"
#include "frontend/png.h"

// The encoder under another namespace, beside the libpng one this test reads with (grey,
// PNG colour type 0).
#define frontend uncompressed_png
#include "frontend/png_uncompressed.cpp"
#undef frontend

namespace {

TEST(UncompressedPng, LibpngReadsBackEveryPixel)
{
    const int width = 320, height = 240;
    std::vector<std::uint8_t> greys(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < greys.size(); ++i)
        greys[i] = static_cast<std::uint8_t>((i * 7 + i / width) & 0xff);
    const std::string path = test::temp_file("uncompressed.png");
    std::string error;
    ASSERT_TRUE(uncompressed_png::write_png_rows(path, width, height, 0, 1, greys.data(), error)) << error;

    int read_width = 0, read_height = 0;
    std::vector<std::uint8_t> read;
    ASSERT_TRUE(frontend::read_grey_png(path, read_width, read_height, read, error)) << error;
    EXPECT_EQ(read_width, width);
    EXPECT_EQ(read_height, height);
    EXPECT_EQ(read, greys);
}

TEST(UncompressedPng, AnUnwritablePathIsReported)
{
    std::string error;
    EXPECT_FALSE(uncompressed_png::write_png_rows(
        "/no/such/dir/x.png", 2, 2, 0, 1, std::vector<std::uint8_t> { 0, 1, 2, 3 }.data(), error));
    EXPECT_EQ(error, "/no/such/dir/x.png: No such file or directory");
}

} // namespace
