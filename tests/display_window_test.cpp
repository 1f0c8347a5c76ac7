// The real SDL window (run under Xvfb): it shows the panel scaled in its colours, redraws
// only when something changed, and its run loop ends at the time limit or when the window
// is closed. Its keyboard and mouse input: input_window_test.cpp.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "frontend/board_window.h"
#include "frontend/png.h"
#include "frontend/window.h"
#include "harness.h"

namespace {

using frontend::BoardWindow;

// The board reference points into the harness, so harness has to stay declared first: members are
// initialised in declaration order.
class DisplayWindow : public ::testing::Test {
protected:
    test::Harness harness;
    board::Board& board = harness.board();
};

TEST_F(DisplayWindow, CaptureShowsTheRunningFirmwaresPanelScaledInItsColours)
{
    board.run_until(board.now() + board.cycles_from_seconds(1.0)); // main draws its start screen
    const board::LcdController::Frame& panel = board.lcd().panel();
    // A panel of one single level would let the pixel comparison below pass even with rows or
    // columns mixed up, so at least two levels are required first.
    ASSERT_NE(std::set<std::uint8_t>(panel.begin(), panel.end()).size(), 1u) << "the firmware drew nothing";

    BoardWindow window(board, 2);
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = window.capture(width, height);
    const frontend::Layout& layout = window.layout();
    ASSERT_EQ(width, layout.width);
    ASSERT_EQ(height, layout.height);
    const SDL_Rect& p = layout.panel;
    ASSERT_EQ(p.w, 640);
    for (int y = 0; y < p.h; ++y) {
        for (int x = 0; x < p.w; ++x) {
            // At scale 2 each panel pixel covers a 2 by 2 block of the window: window pixel (5, 3)
            // comes from column 2 of row 1, index 1 * 320 + 2 = 322.
            std::uint8_t level = panel[static_cast<std::size_t>((y / 2) * 320 + x / 2)];
            ASSERT_EQ(
                pixels[static_cast<std::size_t>((p.y + y) * width + p.x + x)], window.panel_colour(level))
                << "window pixel (" << x << ", " << y << ") of the panel";
        }
    }
    std::string error;
    EXPECT_TRUE(
        frontend::write_rgb_png(::testing::TempDir() + "display_window.png", width, height, pixels, error))
        << error;
}

TEST_F(DisplayWindow, RedrawsOnlyWhenThePanelOrAWidgetChanges)
{
    BoardWindow window(board, 1);
    // The first call draws because this window has shown nothing yet; the second finds the same
    // state and skips.
    EXPECT_TRUE(window.redraw_if_changed());
    EXPECT_FALSE(window.redraw_if_changed());
    // No board time passes here, so the redraw can only come from the segment write, not from a
    // new panel frame.
    board.segs().write(0, 1, 0x00);
    EXPECT_TRUE(window.redraw_if_changed());
    EXPECT_FALSE(window.redraw_if_changed());
    harness.call("lcd_init");
    harness.call("lcd_clear");
    harness.call("lcd_putchar", { 0, 0, 15, 'X' });
    harness.call("lcd_on");
    // Drawing the X changes the board's memory, but the window follows scanned frames: 5 ms is too
    // short for one, 25 ms in total is enough.
    harness.run_for_ms(5);
    EXPECT_FALSE(window.redraw_if_changed()) << "no frame has been scanned yet";
    harness.run_for_ms(20);
    EXPECT_TRUE(window.redraw_if_changed());
    harness.run_for_ms(100);
    EXPECT_FALSE(window.redraw_if_changed()) << "the frames since showed the same picture";
}

TEST_F(DisplayWindow, RunLoopEndsAtTheTimeLimitOrWhenTheWindowCloses)
{
    frontend::WindowOptions options;
    // The limit is an absolute board time, hence the offset from now.
    options.max_time = board.now() + board.cycles_from_seconds(0.2);
    int polls = 0;
    EXPECT_EQ(frontend::run_window(board, options, [&] { ++polls; }), 0);
    EXPECT_GE(board.now(), options.max_time);
    EXPECT_GT(polls, 0);

    options.max_time = board::NEVER; // only closing the window ends this run
    EXPECT_EQ(frontend::run_window(board, options,
                  [&] {
                      // The quit event goes through SDL's own queue, as closing a real window
                      // would; if the loop ignored it, this run would never return.
                      SDL_Event quit {};
                      quit.type = SDL_QUIT;
                      SDL_PushEvent(&quit);
                  }),
        0);
}

TEST(WindowLayout, ScaleFollowsTheWindowSizeInWholeSteps)
{
    using frontend::Layout;
    for (int scale : { 1, 2, 3 }) {
        Layout layout = Layout::for_scale(scale);
        EXPECT_EQ(layout.panel.w, 320 * scale);
        EXPECT_EQ(layout.panel.h, 240 * scale);
        EXPECT_EQ(Layout::scale_fitting(layout.width, layout.height), scale);
        // One step more widens the panel by 320 and heightens it by 240, so 100 by 50 spare pixels
        // must leave the scale as it is.
        EXPECT_EQ(Layout::scale_fitting(layout.width + 100, layout.height + 50), scale);
        EXPECT_LE(layout.keys[15].x + layout.keys[15].w, layout.width);
        EXPECT_LE(layout.buttons[1].y + layout.buttons[1].h, layout.height);
    }
    // Too small even for the 320 by 240 panel, yet the scale stops at 1 and does not fall to 0.
    EXPECT_EQ(Layout::scale_fitting(100, 100), 1);
}

} // namespace
