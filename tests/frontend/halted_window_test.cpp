// The window while a debugger holds the core (run under Xvfb): it says so in its title and
// above the help, and stops saying so when the core runs again.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/board_window.h"
#include "harness.h"

namespace {

constexpr std::uint32_t HALTED_LABEL = 0xc00000;

int label_pixels(frontend::BoardWindow& window)
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = window.capture(width, height);
    return static_cast<int>(std::count(pixels.begin(), pixels.end(), HALTED_LABEL));
}

std::string title(frontend::BoardWindow& window)
{
    return SDL_GetWindowTitle(SDL_GetWindowFromID(window.window_id()));
}

TEST(HaltedWindow, ShowsTheHaltOnlyWhileTheCoreIsHeld)
{
    test::Harness harness;
    frontend::BoardWindow window(harness.board(), 2);
    EXPECT_EQ(label_pixels(window), 0);
    EXPECT_EQ(title(window).find("HALTED"), std::string::npos);

    window.set_halted(true);
    EXPECT_GT(label_pixels(window), 0);
    EXPECT_NE(title(window).find("HALTED"), std::string::npos);

    window.set_halted(false);
    EXPECT_EQ(label_pixels(window), 0);
    EXPECT_EQ(title(window).find("HALTED"), std::string::npos);
}

} // namespace
