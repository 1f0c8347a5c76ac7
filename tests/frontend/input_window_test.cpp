// Keyboard and mouse input of the real window, sent as a user's through the X server
// (xdotool's XTEST events on the focused window), and checked on the keys and buttons the
// board then holds: every key of the keyboard that holds one, a click on every key and
// button drawn, several held at once, keys that hold nothing, and a quick tap held for a
// tap's virtual time.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <string>

#include "frontend/board_inputs.h"
#include "frontend/board_window.h"
#include "harness.h"

// Last: it brings in Xlib's macros.
#include <SDL_syswm.h>

namespace {

using frontend::BoardWindow;
using Button = board::PushButtons::Button;
// What the board holds, as "key 0".."key f", "button left", "button right".
using Held = std::set<std::string>;

constexpr auto SETTLE_LIMIT = std::chrono::seconds(3);

class WindowInput : public ::testing::Test {
protected:
    // The focus is given just before the clicks: the window takes a click that comes
    // within a few milliseconds of getting the focus (SDL's default drops it).
    void SetUp() override
    {
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        ASSERT_TRUE(SDL_GetWindowWMInfo(SDL_GetWindowFromID(window.window_id()), &info)) << SDL_GetError();
        ASSERT_EQ(info.subsystem, SDL_SYSWM_X11) << "the window is not on an X server";
        x_window = std::to_string(info.info.x11.window);
        ASSERT_TRUE(xdotool("windowmap --sync " + x_window + " windowfocus --sync " + x_window));
    }

    static bool xdotool(const std::string& args)
    {
        std::string command = "xdotool " + args;
        int status = std::system(command.c_str());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command << ": status " << status;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    Held held() const
    {
        Held down;
        for (int k = 0; k < 16; ++k) {
            if (board.keypad().is_down(k))
                down.insert(std::string("key ") + "0123456789abcdef"[k]);
        }
        if (board.push_buttons().is_down(Button::LEFT))
            down.insert("button left");
        if (board.push_buttons().is_down(Button::RIGHT))
            down.insert("button right");
        return down;
    }

    // Handles the window's events until the board holds `expected` (or, when it never
    // does, for a few seconds); returns what it then holds. With `run_on`, virtual time
    // runs on past a tap's hold after each round of events, as in the window's run loop.
    Held settle(const Held& expected, bool run_on)
    {
        auto limit = std::chrono::steady_clock::now() + SETTLE_LIMIT;
        while (held() != expected && std::chrono::steady_clock::now() < limit) {
            window.handle_events(10);
            if (run_on && held() != expected) {
                harness.run_for_cycles(board.cycles_from_seconds(frontend::TAP_SECONDS));
                window.held().release_due();
            }
        }
        return held();
    }

    // Sends the xdotool actions, then settles with virtual time running on.
    Held after(const std::string& actions, const Held& expected)
    {
        if (!xdotool(actions))
            return held();
        return settle(expected, true);
    }

    // The centre of a rectangle of the window, as xdotool's arguments.
    std::string centre_of(const SDL_Rect& r) const
    {
        return std::to_string(r.x + r.w / 2) + " " + std::to_string(r.y + r.h / 2);
    }

    test::Harness harness;
    board::Board& board = harness.board();
    BoardWindow window { board, 1 };
    std::string x_window;
};

struct KeyboardKey {
    const char* keysym; // as X names it
    const char* holds;
};

// Every key of the keyboard that holds a keypad key or a push button.
const KeyboardKey KEYBOARD[] = {
    { "0", "key 0" },
    { "1", "key 1" },
    { "2", "key 2" },
    { "3", "key 3" },
    { "4", "key 4" },
    { "5", "key 5" },
    { "6", "key 6" },
    { "7", "key 7" },
    { "8", "key 8" },
    { "9", "key 9" },
    { "a", "key a" },
    { "b", "key b" },
    { "c", "key c" },
    { "d", "key d" },
    { "e", "key e" },
    { "f", "key f" },
    { "KP_0", "key 0" },
    { "KP_1", "key 1" },
    { "KP_2", "key 2" },
    { "KP_3", "key 3" },
    { "KP_4", "key 4" },
    { "KP_5", "key 5" },
    { "KP_6", "key 6" },
    { "KP_7", "key 7" },
    { "KP_8", "key 8" },
    { "KP_9", "key 9" },
    { "Left", "button left" },
    { "Right", "button right" },
};

TEST_F(WindowInput, EachKeyboardKeyHoldsItsKeypadKeyOrButtonWhileItIsDown)
{
    for (const KeyboardKey& key : KEYBOARD) {
        SCOPED_TRACE(key.keysym);
        EXPECT_EQ(after(std::string("keydown ") + key.keysym, { key.holds }), Held { key.holds });
        EXPECT_EQ(after(std::string("keyup ") + key.keysym, {}), Held {});
    }
}

TEST_F(WindowInput, KeyboardHoldsSeveralAtOnceAndOtherKeysHoldNothing)
{
    EXPECT_EQ(after("keydown 5", { "key 5" }), (Held { "key 5" }));
    EXPECT_EQ(after("keydown a keydown Left", { "key 5", "key a", "button left" }),
        (Held { "key 5", "key a", "button left" }));
    EXPECT_EQ(after("keyup 5 keyup Left", { "key a" }), (Held { "key a" }));
    EXPECT_EQ(after("keyup a", {}), Held {});
    // Keys that are no keypad key: what 7 then holds is all that is held.
    EXPECT_EQ(after("keydown g keydown z keydown Up keydown 7", { "key 7" }), (Held { "key 7" }));
    EXPECT_EQ(after("keyup g keyup z keyup Up keyup 7", {}), Held {});
}

// xdotool's key presses and releases at once, as a quick tap does: the board holds the
// key until a tap's time has passed in virtual time (here the board stands still until
// the test runs it).
TEST_F(WindowInput, QuickTapHoldsItsKeyOrButtonForATapsVirtualTime)
{
    for (const KeyboardKey& key : { KEYBOARD[8], KEYBOARD[13], KEYBOARD[27] }) {
        SCOPED_TRACE(key.keysym);
        const board::Cycles pressed = board.now();
        ASSERT_TRUE(xdotool(std::string("key ") + key.keysym));
        EXPECT_EQ(settle({ key.holds }, false), Held { key.holds });
        for (int i = 0; i < 10; ++i)
            window.handle_events(10); // the release has arrived by now
        EXPECT_EQ(held(), Held { key.holds });
        EXPECT_EQ(window.held().next_release(), pressed + board.cycles_from_seconds(frontend::TAP_SECONDS));
        board.run_until(window.held().next_release());
        window.held().release_due();
        EXPECT_EQ(held(), Held {});
    }
}

TEST_F(WindowInput, ClickHoldsTheKeyOrButtonUnderThePointerUntilTheRelease)
{
    struct Target {
        SDL_Rect where;
        std::string holds;
    };
    std::vector<Target> targets;
    for (int k = 0; k < 16; ++k)
        targets.push_back({ window.layout().keys[k], std::string("key ") + "0123456789abcdef"[k] });
    targets.push_back({ window.layout().buttons[0], "button left" });
    targets.push_back({ window.layout().buttons[1], "button right" });

    for (const Target& target : targets) {
        SCOPED_TRACE(target.holds);
        std::string move = "mousemove --window " + x_window + " --sync " + centre_of(target.where);
        EXPECT_EQ(after(move + " mousedown 1", { target.holds }), Held { target.holds });
        EXPECT_EQ(after("mouseup 1", {}), Held {});
    }
}

TEST_F(WindowInput, PressBesideTheKeysAndButtonsHoldsNothing)
{
    const frontend::Layout& layout = window.layout();
    const SDL_Rect& key0 = layout.keys[0];
    const SDL_Rect gap { key0.x + key0.w, key0.y, layout.keys[1].x - (key0.x + key0.w), key0.h };
    for (const SDL_Rect& beside : { layout.panel, gap }) {
        // With the pointer held there, what key 7 then holds is all that is held.
        std::string move = "mousemove --window " + x_window + " --sync " + centre_of(beside);
        EXPECT_EQ(after(move + " mousedown 1 keydown 7", { "key 7" }), (Held { "key 7" }));
        EXPECT_EQ(after("mouseup 1 keyup 7", {}), Held {});
    }
}

} // namespace
