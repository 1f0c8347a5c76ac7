// The push-button driver on the virtual board: scan and status with both buttons, the
// debounced waits, whole reads (plain, timed, with a timeout) and the shared interrupt of
// external interrupts 6 and 7. Buttons are pressed by board events scheduled while a
// driver call runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input_test_support.h"

namespace {

using Button = board::PushButtons::Button;
using test::ends_at;
using test::returns_at;

// A button's code is its single bit, so neither 0xff nor 0xfe can be mistaken for a button that
// was read.
constexpr std::uint32_t LEFT = 0x40, RIGHT = 0x80, FAILURE = 0xff, TIMEOUT = 0xfe, DOWN = 1, UP = 0;
constexpr std::uint32_t NOT_A_BUTTON = 0x01;
// Bits of the interrupt mask, where a set bit blocks: opening must clear both, closing must set
// BIT_PB again.
constexpr std::uint32_t BIT_PB = 1u << 21, BIT_GLOBAL = 1u << 26;
constexpr std::uint32_t I_ISPC = 0x01e00024, EXTINTPND = 0x01d20054;
// The word in SDRAM that holds the handler's address; pbs_open fills it and pbs_close puts the
// dummy handler back.
constexpr std::uint32_t PISR_PB = 0x0c7fff74;
constexpr std::uint32_t SCRATCH = 0x0c080200; // free SDRAM for a result word

// Each test schedules its presses first and then makes a driver call, during which board time
// advances and the events happen. Expected times are milliseconds from the start of that call, so
// a tap and the call it serves must be set up at the same moment. Most expectations add 30 ms to a
// press or 100 ms to a release, the driver's two debounce times.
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
        // Both events are queued now and run after tap has returned, hence the capture of the
        // button by value. Taps of different buttons may overlap.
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
    // With both held, the right button is expected to read as up: status follows the scan, which
    // reports the left one alone.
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
    // Left goes down at 200 and the debounce adds 30. Had the right button counted, the call would
    // have ended at 30.
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keydown", { LEFT }), 230)) << "the right button does not count";
    // The call ended at 230 with both releases still to come, at 300 and 500; they must be over
    // before the next taps.
    h.run_for_ms(500);

    // Down from 10 to 15 only, yet the wait still ends at 10 + 30 = 40 with the button already up.
    tap(Button::RIGHT, 10, 5);
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keydown", { RIGHT }), 40)) << "no second look after the debounce";
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keydown", { NOT_A_BUTTON }), 30)) << "only the debounce";
}

TEST_F(PushButtonDriver, WaitKeyupReturnsTheReleaseDebounceAfterThatButtonsRelease)
{
    tap(Button::RIGHT, 10, 100);
    // No button is down at the call, so the wait first needs the press at 10; the release at 110
    // plus 100 gives 210.
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keyup", { RIGHT }), 210));

    tap(Button::LEFT, 0, 300);
    tap(Button::RIGHT, 50, 50);
    // Right is released at 100, so the wait ends at 200, while left stays down until 300.
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keyup", { RIGHT }), 200))
        << "the left button still held does not count";
    h.run_for_ms(200);

    tap(Button::LEFT, 10, 100);
    EXPECT_TRUE(ends_at(timed_call("pb_wait_keyup", { NOT_A_BUTTON }), 0)) << "returns at once";
}

TEST_F(PushButtonDriver, WaitAnyKeyupEndsWhenBothAreUp)
{
    tap(Button::LEFT, 50, 500);
    EXPECT_TRUE(ends_at(timed_call("pb_wait_any_keydown"), 80));
    h.run_for_ms(600);

    tap(Button::LEFT, 10, 90);
    tap(Button::RIGHT, 50, 250);
    // Left is up at 100 and right at 300; the debounce runs from the later release, giving 400.
    EXPECT_TRUE(ends_at(timed_call("pb_wait_any_keyup"), 400));
}

TEST_F(PushButtonDriver, GetcharReadsAWholePressWithOneDebounce)
{
    struct Case {
        const char* what;
        std::function<void()> schedule;
        std::uint32_t expected;
        double at;
    };
    // With both held, the scan at 40 picks left, but the end waits for right's release at 310,
    // plus 100. In the short press the scan at 40 finds nothing, and the release debounce still
    // runs: 10 + 30 + 100 = 140.
    const Case cases[] = {
        { "a press and release", [this] { tap(Button::LEFT, 10, 100); }, LEFT, 210 },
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

TEST_F(PushButtonDriver, BouncingContactsAreReadAsOnePress)
{
    // Chatter of 10 ms is shorter than both debounces, so the times stay those of a clean press:
    // release at 210, end at 310.
    buttons().set_bounce(h.ms(10));
    tap(Button::RIGHT, 10, 200);
    EXPECT_TRUE(returns_at(timed_call("pb_getchar"), RIGHT, 310));
    EXPECT_TRUE(returns_at(timed_call("pb_timeout_getchar", { 300 }), TIMEOUT, 300)) << "no phantom press";
}

TEST_F(PushButtonDriver, TimeoutGetcharBoundsBothThePressAndTheRelease)
{
    struct Case {
        const char* what;
        std::function<void()> schedule;
        std::uint32_t ms;
        std::uint32_t expected;
        double at;
    };
    // The release gets a full timeout of its own, counted from the debounced press: 100 + 30 +
    // 1000 = 1130 for the button held too long. The longest wait, 6553 ms, is what 65535 tenths of
    // a millisecond come to.
    const Case cases[] = {
        { "no press", [] {}, 1000, TIMEOUT, 1000 },
        { "a press and release in time", [this] { tap(Button::RIGHT, 200, 300); }, 1000, RIGHT, 600 },
        { "a button held too long", [this] { tap(Button::LEFT, 100, 1500); }, 1000, TIMEOUT, 1130 },
        { "a press shorter than the debounce", [this] { tap(Button::LEFT, 100, 10); }, 1000, FAILURE, 230 },
        { "a timeout of 0 has run out at once", [this] { tap(Button::LEFT, 0, 100); }, 0, TIMEOUT, 0 },
        { "a timeout beyond the count's range waits the longest it holds", [] {}, 7000, TIMEOUT, 6553 },
    };
    for (const Case& c : cases) {
        c.schedule();
        EXPECT_TRUE(returns_at(timed_call("pb_timeout_getchar", { c.ms }), c.expected, c.at)) << c.what;
        h.run_for_ms(1000); // lets every scheduled release happen before the next case
    }
}

TEST_F(PushButtonDriver, GetchartimeStoresThePressDuration)
{
    tap(Button::LEFT, 20, 500);
    // A known pattern in the whole word shows which half the driver stores to.
    h.board().write_u32(SCRATCH, 0xdeadbeef);
    EXPECT_TRUE(returns_at(timed_call("pb_getchartime", { SCRATCH }), LEFT, 620));
    std::uint32_t stored = h.board().read_u32(SCRATCH);
    // The duration runs from press to release, 20 to 520, without the 100 ms debounce that the
    // call's own end at 620 includes.
    EXPECT_NEAR(static_cast<double>(stored & 0xffff), 500, 1.0);
    EXPECT_EQ(stored >> 16, 0xdeadu) << "a 16-bit store leaves the next halfword alone";
}

TEST_F(PushButtonDriver, OpenSendsEachPressToTheHandlerAndCloseStopsIt)
{
    test::CountingIrqHandler handler(h.board(), { EXTINTPND, 0xc }, { I_ISPC, BIT_PB });
    tap(Button::LEFT, 0, 20); // while closed: flags and a request left pending that open must clear
    h.run_for_ms(50);

    auto writes
        = h.register_writes_during([&] { h.call("pbs_open", { test::CountingIrqHandler::ADDRESS }); });
    // The order matters: the source flags are cleared first, then the controller's pending
    // request, and the mask is opened last. Unmasking earlier could let the stale press into the
    // new handler.
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], std::make_pair(std::string("EXTINTPND"), 0xcu));
    EXPECT_EQ(writes[1], std::make_pair(std::string("I_ISPC"), BIT_PB));
    EXPECT_EQ(writes[2].first, "INTMSK");
    EXPECT_EQ(writes[2].second & (BIT_PB | BIT_GLOBAL), 0u);
    EXPECT_EQ(h.board().read_u32(PISR_PB), test::CountingIrqHandler::ADDRESS);

    h.call("sw_delay_ms", { 50 });
    EXPECT_EQ(handler.entries(), 0u) << "the stale request was cleared";

    tap(Button::LEFT, 10, 30);
    tap(Button::RIGHT, 100, 30);
    EXPECT_TRUE(ends_at(timed_call("sw_delay_ms", { 200 }), 200));
    // Two presses and two releases happened, so a count of four would mean that releases raise
    // requests too.
    EXPECT_EQ(handler.entries(), 2u) << "one request per button going down";

    h.call("pbs_close");
    EXPECT_NE(h.board().interrupt_controller().mask() & BIT_PB, 0u);
    EXPECT_EQ(h.board().read_u32(PISR_PB), h.symbol("isr_PB_dummy"));
    tap(Button::RIGHT, 10, 30);
    h.call("sw_delay_ms", { 100 });
    // The count alone cannot show a request that reached the dummy handler put back by the close,
    // so the serial output is checked as well.
    EXPECT_EQ(handler.entries(), 2u);
    EXPECT_EQ(h.uart_output().find("ERROR FATAL"), std::string::npos) << "no trap handler ran either";
}

} // namespace
