// Text read back from a picture of the panel or from the firmware's frame buffer, cell by
// cell against the firmware's glyph table.
#include "screen_reader.h"

#include "scenario.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <type_traits>

namespace scenario {

namespace {

// Names are tried in order and the first one found wins. The error mentions only the first, so the
// plain name belongs at the front of the list, which must not be empty.
std::uint32_t first_symbol(board::Board& board, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        if (auto address = board.symbol(name))
            return *address;
    }
    throw InputError(std::string("the firmware image has no symbol ") + *names.begin()
        + " (it has no symbol table, or not this one): reading the screen needs it");
}

bool printable_code(std::uint8_t code)
{
    return code >= 0x20 && code < 0x7f;
}

} // namespace

Font firmware_font(board::Board& board)
{
    // Each glyph takes GLYPH_ROWS bytes, one per row, and the glyphs follow each other in code
    // order. The lookups below index the table as code * GLYPH_ROWS + row.
    std::vector<std::uint8_t> bytes
        = board.read_bytes(first_symbol(board, { "font" }), std::size_t { GLYPHS } * GLYPH_ROWS);
    Font font {};
    std::copy(bytes.begin(), bytes.end(), font.begin());
    return font;
}

ScreenLevels frame_buffer(board::Board& board)
{
    // A static array keeps its C++ internal-linkage name in the symbol table.
    std::uint32_t address = first_symbol(board, { "lcd_buffer", "_ZL10lcd_buffer" });
    // One byte holds two pixels, hence half as many bytes as pixels.
    std::vector<std::uint8_t> bytes = board.read_bytes(address, SCREEN_WIDTH * SCREEN_HEIGHT / 2);
    ScreenLevels levels {};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // The high half is the left pixel: byte 0xF3 gives level 15 and then level 3.
        levels[2 * i] = bytes[i] >> 4;
        levels[2 * i + 1] = bytes[i] & 0xf;
    }
    return levels;
}

const ScreenLevels& panel(board::Board& board)
{
    // With identical types the returned reference binds directly; a conversion would leave it
    // pointing at a temporary that is gone.
    static_assert(std::is_same_v<ScreenLevels, board::LcdController::Frame>, "the panel is read as it is");
    return board.lcd().panel();
}

ScreenReader::ScreenReader(const ScreenLevels& levels, const Font& font)
    : levels_(levels)
    , font_(font)
{
}

std::optional<std::array<std::uint8_t, GLYPH_ROWS>> ScreenReader::pattern(int x, int y, int scale) const
{
    // The whole scaled cell must lie on the screen, which keeps every level() call below within
    // the picture.
    if (x < 0 || y < 0 || x + GLYPH_COLUMNS * scale > SCREEN_WIDTH || y + GLYPH_ROWS * scale > SCREEN_HEIGHT)
        return std::nullopt;
    std::array<std::uint8_t, GLYPH_ROWS> rows {};
    for (int r = 0; r < GLYPH_ROWS; ++r) {
        for (int k = 0; k < GLYPH_COLUMNS; ++k) {
            // The top left pixel of each scale by scale block speaks for the block. The loops
            // below then demand that the rest match it, so text drawn at another size or offset is
            // usually rejected.
            std::uint8_t first = level(x + k * scale, y + r * scale);
            if (first != INK && first != PAPER)
                return std::nullopt;
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    if (level(x + k * scale + dx, y + r * scale + dy) != first)
                        return std::nullopt;
                }
            }
            if (first == INK)
                rows[r] |= static_cast<std::uint8_t>(0x80 >> k);
        }
    }
    return rows;
}

// Compares the cell with one given code, so codes that share a glyph all match. Columns from
// clip_x on are not looked at, and a cell wholly beyond it matches whatever it shows, but the full
// cell must still fit on the screen.
bool ScreenReader::shows(int x, int y, int scale, std::uint8_t code, int clip_x) const
{
    if (x < 0 || y < 0 || x + GLYPH_COLUMNS * scale > SCREEN_WIDTH || y + GLYPH_ROWS * scale > SCREEN_HEIGHT)
        return false;
    for (int r = 0; r < GLYPH_ROWS * scale; ++r) {
        // Dividing by the scale repeats each font row: at scale 2, screen rows 0 and 1 both use
        // font row 0.
        std::uint8_t row = font_[code * GLYPH_ROWS + r / scale];
        for (int k = 0; k < GLYPH_COLUMNS * scale && x + k < clip_x; ++k) {
            bool ink = row & (0x80 >> (k / scale));
            if (level(x + k, y + r) != (ink ? INK : PAPER))
                return false;
        }
    }
    return true;
}

std::optional<std::uint8_t> ScreenReader::code_at(int x, int y, int scale) const
{
    auto rows = pattern(x, y, scale);
    if (!rows)
        return std::nullopt;
    std::optional<std::uint8_t> found;
    for (int code = 0; code < GLYPHS; ++code) {
        if (!std::equal(rows->begin(), rows->end(), font_.begin() + std::ptrdiff_t { code } * GLYPH_ROWS))
            continue;
        auto c = static_cast<std::uint8_t>(code);
        // Several codes can have the same glyph. A printable one is returned at once, even after a
        // lower unprintable match; otherwise the lowest match is kept.
        if (printable_code(c))
            return c;
        if (!found)
            found = c;
    }
    return found;
}

std::string ScreenReader::read(int x, int y, int scale, std::size_t count) const
{
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        auto code = code_at(x + static_cast<int>(i) * GLYPH_COLUMNS * scale, y, scale);
        // A cell that matches no glyph becomes a question mark, so the text has exactly count
        // characters. A real question mark reads the same.
        text += code ? static_cast<char>(*code) : '?';
    }
    return text;
}

std::string ScreenReader::mismatch(int x, int y, int scale, const std::string& text, int clip_x) const
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        int cell_x = x + static_cast<int>(i) * GLYPH_COLUMNS * scale;
        // Tested with shows() and not by comparing read() with the text, because read() picks one
        // code for a shared glyph and ignores clipping.
        if (shows(cell_x, y, scale, static_cast<std::uint8_t>(text[i]), clip_x))
            continue;
        // The found text is read without clip_x, so clipped cells may appear in it as question
        // marks although they did not cause the failure.
        return "expected \"" + escaped(text) + "\" at (" + std::to_string(x) + ", " + std::to_string(y)
            + (scale == 2 ? ") in double size" : ")") + ", found \"" + escaped(read(x, y, scale, text.size()))
            + "\" (first difference in the cell at x " + std::to_string(cell_x) + ")";
    }
    // An empty result means that every cell matched, which also holds for an empty text.
    return {};
}

} // namespace scenario
