// What only the push-button driver does, on the virtual board: scan and status with both
// buttons and with an argument that is neither, the waits for one button, and a read with
// both held or after a press shorter than the debounce. What it shares with the keypad
// driver is in input_drivers_test.cpp. Buttons are pressed by board events scheduled while
// a driver call runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input_test_support.h"

namespace {

using Button = board::PushButtons::Button;
using test::ends_at;
using test::returns_at;

constexpr std::uint32_t LEFT = 0x40, RIGHT = 0x80, FAILURE = 0xff, DOWN = 1, UP = 0;
constexpr std::uint32_t NOT_A_BUTTON = 0x01;

class PushButtonDriver : public test::InputDriverTest {
protected:
    void SetUp() override
    {
        InputDriverTest::SetUp();
        h.call("pbs_init");
    }

    board::PushButtons& buttons() { return h.board().push_buttons(); }

    // Presses `button` `start` ms from now and releases it `hold` ms later.
    void tap(Button button, double start, double hold)
    {
        at_ms(start, [this, button] { buttons().press(button); });
        at_ms(start + hold, [this, button] { buttons().release(button); });
    }
};

TEST_F(PushButtonDriver, ScanAndStatusPreferTheLeftButton)
{
    struct Case {
        std::vector<Button> held;
        std::uint32_t scan, left, right;
    };
    const Case cases[] = {
        { {}, FAILURE, UP, UP },
        { { Button::LEFT }, LEFT, DOWN, UP },
        { { Button::RIGHT }, RIGHT, UP, DOWN },
        { { Button::LEFT, Button::RIGHT }, LEFT, DOWN, UP },
    };
    for (const Case& c : cases) {
        for (Button button : c.held) {
            buttons().press(button);
        }
        EXPECT_EQ(h.call("pb_scan"), c.scan);
        EXPECT_EQ(h.call("pb_status", { LEFT }), c.left);
        EXPECT_EQ(h.call("pb_status", { RIGHT }), c.right);
        EXPECT_EQ(h.call("pb_status", { NOT_A_BUTTON }), FAILURE);
        buttons().release_all();
    }
}

TEST_F(PushButtonDriver, WaitKeydownWaitsForThatButtonOnlyAndLooksOnce)
{
    tap(Button::RIGHT, 0, 500);
    tap(Button::LEFT, 200, 100);
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keydown", { LEFT }), 230)) << "the right button does not count";
    h.run_for_ms(500);

    tap(Button::RIGHT, 10, 5);
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keydown", { RIGHT }), 40)) << "no second look after the debounce";
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keydown", { NOT_A_BUTTON }), 30)) << "only the debounce";
}

TEST_F(PushButtonDriver, WaitKeyupReturnsTheReleaseDebounceAfterThatButtonsRelease)
{
    tap(Button::LEFT, 0, 300);
    tap(Button::RIGHT, 50, 50);
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keyup", { RIGHT }), 200))
        << "the left button still held does not count";
    h.run_for_ms(200);

    tap(Button::LEFT, 10, 100);
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keyup", { NOT_A_BUTTON }), 0)) << "returns at once";
}

TEST_F(PushButtonDriver, GetcharReadsAWholePressWithOneDebounce)
{
    struct Case {
        const char* what;
        std::function<void()> schedule;
        std::uint32_t expected;
        double at;
    };
    const Case cases[] = {
        { "both held: the left wins",
            [this] {
                tap(Button::RIGHT, 10, 300);
                tap(Button::LEFT, 20, 100);
            },
            LEFT, 410 },
        { "a press shorter than the debounce: no further press awaited",
            [this] { tap(Button::RIGHT, 10, 10); }, FAILURE, 140 },
    };
    for (const Case& c : cases) {
        c.schedule();
        EXPECT_TRUE(returns_at(timed_call("pb_getchar"), c.expected, c.at)) << c.what;
    }
}

} // namespace
