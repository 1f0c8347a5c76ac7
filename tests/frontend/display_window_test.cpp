// The real SDL window (run under Xvfb): it shows the panel scaled in its colours, redraws
// only when something changed, and its run loop ends at the time limit or when the window
// is closed. Its keyboard and mouse input: input_window_test.cpp.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files.h"
#include "frontend/board_window.h"
#include "frontend/png.h"
#include "frontend/window.h"
#include "harness.h"

namespace {

using frontend::BoardWindow;

// Drives the window over a harness board in two ways. Most tests queue SDL events with push_key,
// which take effect only at the next handle_events, or call capture and redraw_if_changed
// directly; virtual time then moves only when the test runs the board. The others hand control to
// run_window and act from its callback, counting polls to time their events. The layout test is
// plain arithmetic on sizes.
class DisplayWindow : public ::testing::Test {
protected:
    test::Harness harness;
    // Bound to the harness's board, so it has to be declared after harness.
    board::Board& board = harness.board();
};

// A function key pressed, as SDL reports it.
void push_key(SDL_Keycode key)
{
    SDL_Event event {};
    event.type = SDL_KEYDOWN;
    event.key.state = SDL_PRESSED;
    event.key.keysym.sym = key;
    event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
    // SDL_PushEvent returns 1 only when the event was queued, not when a filter dropped it. A
    // failed ASSERT here returns from push_key alone; the calling test goes on.
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

TEST_F(DisplayWindow, CaptureShowsTheRunningFirmwaresPanelScaledInItsColours)
{
    board.run_until(board.now() + board.cycles_from_seconds(1.0)); // main draws its start screen
    const board::LcdController::Frame& panel = board.lcd().panel();
    // A panel of a single level would match at any scale or offset, so the comparison below needs
    // at least two.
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
            // Each panel pixel covers a 2 by 2 square: window pixel (5, 3) of the panel comes from
            // x 2, y 1, which is index 1 * 320 + 2 = 322.
            std::uint8_t level = panel[static_cast<std::size_t>((y / 2) * 320 + x / 2)];
            ASSERT_EQ(
                pixels[static_cast<std::size_t>((p.y + y) * width + p.x + x)], window.panel_colour(level))
                << "window pixel (" << x << ", " << y << ") of the panel";
        }
    }
    std::string error;
    EXPECT_TRUE(frontend::write_rgb_png(test::temp_file("display_window.png"), width, height, pixels, error))
        << error;
}

TEST_F(DisplayWindow, RedrawsOnlyWhenThePanelOrAWidgetChanges)
{
    BoardWindow window(board, 1);
    // The first call has to draw, as nothing has been shown yet; the second finds nothing new.
    EXPECT_TRUE(window.redraw_if_changed());
    EXPECT_FALSE(window.redraw_if_changed());
    // Changes a widget while the panel stays as it was.
    board.segs().write(0, 1, 0x00);
    EXPECT_TRUE(window.redraw_if_changed());
    EXPECT_FALSE(window.redraw_if_changed());
    harness.call("lcd_init");
    harness.call("lcd_clear");
    harness.call("lcd_putchar", { 0, 0, 15, 'X' });
    harness.call("lcd_on");
    // Too short for a whole frame, so the panel still has its old contents; the 20 ms that follow
    // complete one.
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
    options.max_time = board.now() + board.cycles_from_seconds(0.2);
    int polls = 0;
    EXPECT_EQ(frontend::run_window(board, options, [&] { ++polls; }), 0);
    EXPECT_GE(board.now(), options.max_time);
    EXPECT_GT(polls, 0);

    // With no time limit, the loop would not return if it ignored SDL_QUIT.
    options.max_time = board::NEVER; // only closing the window ends this run
    EXPECT_EQ(frontend::run_window(board, options,
                  [&] {
                      SDL_Event quit {};
                      quit.type = SDL_QUIT;
                      SDL_PushEvent(&quit);
                  }),
        0);
}

TEST_F(DisplayWindow, F12SavesNumberedPicturesAndF9PausesInTheTitle)
{
    // Given a null buffer, getcwd allocates one, which is freed below. The pictures go to the
    // current directory, so the test moves to an empty one where the numbering starts afresh.
    char* here = ::getcwd(nullptr, 0);
    std::string dir = test::temp_file("pictures");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    // Takes number 2 beforehand, so the two presses must give 0001 and 0003 and leave this file
    // alone.
    std::ofstream("s3cev40-0002.png") << "taken before";
    BoardWindow window(board, 1);
    for (int i = 0; i < 2; ++i)
        push_key(SDLK_F12);
    window.handle_events(0);
    // Opened at its end, the stream's position is the file's size; a missing file gives -1 and
    // fails as well.
    EXPECT_GT(std::ifstream("s3cev40-0001.png", std::ios::ate).tellg(), 100);
    EXPECT_GT(std::ifstream("s3cev40-0003.png", std::ios::ate).tellg(), 100) << "0002 was taken";
    EXPECT_FALSE(std::ifstream("s3cev40-0004.png").good());
    ASSERT_EQ(::chdir(here), 0);
    std::free(here);

    SDL_Window* sdl_window = SDL_GetWindowFromID(window.window_id());
    EXPECT_EQ(std::string(SDL_GetWindowTitle(sdl_window)).find("paused"), std::string::npos);
    push_key(SDLK_F9);
    window.handle_events(0);
    EXPECT_TRUE(window.paused());
    EXPECT_NE(std::string(SDL_GetWindowTitle(sdl_window)).find("(paused)"), std::string::npos);
    push_key(SDLK_F9);
    window.handle_events(0);
    EXPECT_FALSE(window.paused());
}

TEST_F(DisplayWindow, F5ResetsTheBoard)
{
    BoardWindow window(board, 1);
    harness.run_for_ms(500);
    // Without this, the check for 0 after F5 could pass with no reset at all.
    ASSERT_NE(board.pc(), 0u);
    push_key(SDLK_F5);
    window.handle_events(0);
    EXPECT_EQ(board.pc(), 0u) << "the core starts again at the reset vector";
}

TEST_F(DisplayWindow, F6SavesTheStateAndF7GoesBackToIt)
{
    char* here = ::getcwd(nullptr, 0);
    std::string dir = test::temp_file("states");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    BoardWindow window(board, 1);
    push_key(SDLK_F7);
    window.handle_events(0); // nothing saved yet: nothing changes
    harness.run_for_ms(700);
    const board::Cycles saved_at = board.now();
    const std::uint32_t saved_pc = board.pc();
    // A copy, not a reference: the board's own panel changes as it runs on.
    const board::LcdController::Frame saved_panel = board.lcd().panel();
    push_key(SDLK_F6);
    window.handle_events(0);
    EXPECT_GT(std::ifstream("s3cev40-0001.state", std::ios::ate).tellg(), 1000);
    harness.run_for_ms(2000);
    // Time must have moved on, or going back to the saved state would prove nothing.
    ASSERT_NE(board.now(), saved_at);
    push_key(SDLK_F7);
    window.handle_events(0);
    ASSERT_EQ(::chdir(here), 0);
    std::free(here);
    // Virtual time itself goes back, along with the program counter and the picture.
    EXPECT_EQ(board.now(), saved_at);
    EXPECT_EQ(board.pc(), saved_pc);
    EXPECT_TRUE(board.lcd().panel() == saved_panel);
}

TEST_F(DisplayWindow, WhilePausedVirtualTimeStandsStillAndF10Quits)
{
    int polls = 0;
    board::Cycles paused_at = 0;
    frontend::WindowOptions options;
    EXPECT_EQ(frontend::run_window(board, options,
                  [&] {
                      ++polls;
                      if (polls == 10)
                          push_key(SDLK_F9);
                      // Read two polls after F9 was queued, so that the loop has had a turn to
                      // handle it.
                      if (polls == 12)
                          paused_at = board.now();
                      // Leaves 38 more polls in which time could wrongly move before the loop is
                      // ended.
                      if (polls == 50)
                          push_key(SDLK_F10);
                  }),
        0);
    // Still 0 if poll 12 was never reached or the board had not run before the pause.
    EXPECT_GT(paused_at, 0u);
    EXPECT_EQ(board.now(), paused_at);
}

TEST(WindowLayout, ScaleFollowsTheWindowSizeInWholeSteps)
{
    using frontend::Layout;
    for (int scale : { 1, 2, 3 }) {
        Layout layout = Layout::for_scale(scale);
        EXPECT_EQ(layout.panel.w, 320 * scale);
        EXPECT_EQ(layout.panel.h, 240 * scale);
        EXPECT_EQ(Layout::scale_fitting(layout.width, layout.height), scale);
        // Spare room smaller than a whole step must not raise the scale.
        EXPECT_EQ(Layout::scale_fitting(layout.width + 100, layout.height + 50), scale);
        EXPECT_LE(layout.keys[15].x + layout.keys[15].w, layout.width);
        EXPECT_LE(layout.buttons[1].y + layout.buttons[1].h, layout.height);
    }
    // Smaller than the 320 by 240 panel alone, yet the scale does not drop below 1.
    EXPECT_EQ(Layout::scale_fitting(100, 100), 1);
}

} // namespace
