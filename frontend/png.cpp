/*
 * Writes PNGs row by row with libpng's classic interface and reads them back with its simplified
 * one. In the writer, a libpng error enters on_png_error, which stores the message and jumps to
 * the setjmp branch, where the structs are freed and the message is passed on. A unique_ptr owns
 * the file until the final close, so the early returns close it too.
 */
#include "png.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace frontend {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports errors by longjmp; its message is kept for the caller.
void on_png_error(png_structp png, png_const_charp message)
{
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    *error = message;
    // libpng requires that an error handler does not return.
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void on_png_warning(png_structp, png_const_charp)
{
}

} // namespace

// Writes rows of `bytes_per_pixel` bytes each in the given PNG colour type.
bool write_png_rows(const std::string& path, int width, int height, int color_type, int bytes_per_pixel,
    const std::uint8_t* data, std::string& error)
{
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    std::string png_error;
    png_structp png
        = png_create_write_struct(PNG_LIBPNG_VER_STRING, &png_error, on_png_error, on_png_warning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failures, since info is also null when png could not be created.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        error = path + ": out of memory";
        return false;
    }
    // Armed before the calls below, which report failure by jumping back here with a nonzero
    // result.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        error = path + ": " + png_error;
        return false;
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
        PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const std::size_t stride = static_cast<std::size_t>(width) * bytes_per_pixel;
    for (int y = 0; y < height; ++y) {
        png_write_row(png, data + static_cast<std::size_t>(y) * stride);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Taken out of the unique_ptr so that the result of fclose can be checked: buffered bytes may
    // fail to reach the disk only then. fclose stands left of the || so that it runs even after
    // ferror has reported an error.
    std::FILE* raw = file.release();
    bool failed = std::ferror(raw) != 0;
    failed = std::fclose(raw) != 0 || failed;
    if (failed) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool read_grey_png(
    const std::string& path, int& width, int& height, std::vector<std::uint8_t>& greys, std::string& error)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = path + ": " + image.message;
        return false;
    }
    // Noted before the format is overwritten, because asking for PNG_FORMAT_GRAY would make libpng
    // convert colour or alpha files instead of refusing them.
    bool native_grey = image.format == PNG_FORMAT_GRAY;
    image.format = PNG_FORMAT_GRAY;
    greys.resize(PNG_IMAGE_SIZE(image));
    if (!native_grey || !png_image_finish_read(&image, nullptr, greys.data(), 0, nullptr)) {
        error
            = path + (native_grey ? std::string(": ") + image.message : std::string(": not 8-bit greyscale"));
        // For a refused format the finish call above is skipped, so the read state is still
        // allocated.
        png_image_free(&image);
        return false;
    }
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    return true;
}

} // namespace frontend
