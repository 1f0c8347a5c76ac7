/*
 * Judges the drawn picture from one capture: frame_buffer takes the grey levels and the font from
 * the board, and the checks look only at the Screen's own copies, so whatever is drawn later needs
 * a new Screen. Text checks go through a ScreenReader built for each call, while blank compares
 * the pixels itself.
 */
#include "screen.h"

namespace test {

Screen Screen::frame_buffer(Harness& harness)
{
    return Screen(scenario::frame_buffer(harness.board()), scenario::firmware_font(harness.board()));
}

std::string Screen::read(int x, int y, std::size_t count, int scale) const
{
    return scenario::ScreenReader(levels_, font_).read(x, y, scale, count);
}

::testing::AssertionResult Screen::shows(int x, int y, const std::string& text, int scale, int clip_x) const
{
    std::string why = scenario::ScreenReader(levels_, font_).mismatch(x, y, scale, text, clip_x);
    if (why.empty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << why;
}

::testing::AssertionResult Screen::blank(int x0, int y0, int x1, int y1) const
{
    // Both ends are inclusive: equal corners test one pixel, reversed corners test none and
    // succeed.
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            if (pixel(x, y) != 0) {
                return ::testing::AssertionFailure()
                    << "pixel (" << x << ", " << y << ") has grey level " << int(pixel(x, y))
                    << " in the area (" << x0 << ", " << y0 << ")..(" << x1 << ", " << y1
                    << ") that should be white";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

} // namespace test
