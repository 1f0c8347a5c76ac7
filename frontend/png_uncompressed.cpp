// PNG files for builds without libpng (WebAssembly): the same pictures, written with
// stored (uncompressed) deflate blocks, which every PNG reader accepts.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "png.h"

namespace frontend {

namespace {

// The CRC that PNG chunks use, computed bit by bit. Inverting on entry and on exit lets an earlier
// result be passed as `crc` to continue over more data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0)
{
    crc = ~crc;
    for (std::size_t i = 0; i < size; ++i) {
        crc ^= data[i];
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The checksum that ends a zlib stream. Reducing at each step keeps both sums below 65521, so they
// fit their 16-bit halves; the single byte 0x61 gives a = b = 98, or 0x00620062.
std::uint32_t adler32(const std::vector<std::uint8_t>& data)
{
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    // Marked after the length, because the CRC covers the type and the data but not the length
    // field.
    std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, crc32(&out[start], out.size() - start));
}

// A zlib stream of stored deflate blocks holding `raw`.
std::vector<std::uint8_t> stored_zlib(const std::vector<std::uint8_t>& raw)
{
    // The largest size a stored block's 16-bit length field can hold.
    constexpr std::size_t MAX_BLOCK = 65535;
    std::vector<std::uint8_t> out = { 0x78, 0x01 };
    std::size_t at = 0;
    // Runs at least once, so empty input still gets the final block that a deflate stream must
    // have. 70000 bytes make blocks of 65535 and 4465, with only the second flagged as last.
    do {
        std::size_t size = std::min(MAX_BLOCK, raw.size() - at);
        bool last = at + size == raw.size();
        out.push_back(last ? 1 : 0);
        // The length and then its complement, low byte first: 4465 is 0x1171, written 71 11 8e ee.
        out.push_back(static_cast<std::uint8_t>(size));
        out.push_back(static_cast<std::uint8_t>(size >> 8));
        out.push_back(static_cast<std::uint8_t>(~size));
        out.push_back(static_cast<std::uint8_t>(~size >> 8));
        out.insert(out.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
            raw.begin() + static_cast<std::ptrdiff_t>(at + size));
        at += size;
    } while (at < raw.size());
    // Taken over the raw bytes, not the blocks, and stored high byte first, unlike the block
    // lengths.
    put_u32(out, adler32(raw));
    return out;
}

} // namespace

bool write_png_rows(const std::string& path, int width, int height, int colour_type, int bytes_per_pixel,
    const std::uint8_t* pixels, std::string& error)
{
    std::vector<std::uint8_t> header;
    put_u32(header, static_cast<std::uint32_t>(width));
    put_u32(header, static_cast<std::uint32_t>(height));
    // Bit depth 8 and the colour type, then compression, filter method and interlacing, all 0.
    header.insert(header.end(), { 8, static_cast<std::uint8_t>(colour_type), 0, 0, 0 });
    const std::size_t stride = static_cast<std::size_t>(width) * bytes_per_pixel;
    std::vector<std::uint8_t> rows;
    // Each row is one byte longer than its pixels, for the filter type in front.
    rows.reserve((stride + 1) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        rows.push_back(0); // filter: none
        rows.insert(rows.end(), pixels + y * stride, pixels + (y + 1) * stride);
    }
    std::vector<std::uint8_t> file = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    put_chunk(file, "IHDR", header);
    put_chunk(file, "IDAT", stored_zlib(rows));
    put_chunk(file, "IEND", {});

    std::FILE* out = std::fopen(path.c_str(), "wb");
    // A null `out` stops the test before fwrite; an opened file is closed below even after a short
    // write.
    bool written = out && std::fwrite(file.data(), 1, file.size(), out) == file.size();
    if (out && std::fclose(out) != 0)
        written = false;
    if (!written)
        error = path + ": " + std::strerror(errno);
    return written;
}

} // namespace frontend
