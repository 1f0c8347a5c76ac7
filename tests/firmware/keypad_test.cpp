// What only the keypad driver does, on the virtual board: the scan's row order and chord
// rules, the wait for one key with its second look, and a read after a press shorter than
// the debounce. What it shares with the push-button driver is in input_drivers_test.cpp.
// Keys are pressed and released by board events scheduled while a driver call runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input_test_support.h"

namespace {

constexpr std::uint32_t FAILURE = 0xff, KEY_DOWN = 1, KEY_UP = 0;

class KeypadDriver : public test::InputDriverTest {
protected:
    void SetUp() override
    {
        InputDriverTest::SetUp();
        h.call("keypad_init");
    }

    board::Keypad& keypad() { return h.board().keypad(); }

    // Presses `key` `start` ms from now and releases it `hold` ms later.
    void tap(int key, double start, double hold)
    {
        at_ms(start, [this, key] { keypad().press(key); });
        at_ms(start + hold, [this, key] { keypad().release(key); });
    }
};

using test::ends_at;
using test::returns_at;

TEST_F(KeypadDriver, ScanReadsRowsInOrderWithItsChordRules)
{
    struct Case {
        std::vector<int> held;
        std::uint32_t expected;
        const char* why;
    };
    const Case cases[] = {
        { {}, FAILURE, "no key" },
        { { 0x0 }, 0x0, "row 0, column 0" },
        { { 0xf }, 0xf, "row 3, column 3" },
        { { 0x6 }, 0x6, "row 1, column 2" },
        { { 0x0, 0x2 }, 0x0, "first row: the higher data bit wins" },
        { { 0x1, 0x3 }, 0x1, "first row: the higher data bit wins" },
        { { 0x2, 0x3 }, 0x2, "first row: the higher data bit wins" },
        { { 0x5, 0x6 }, FAILURE, "two keys in the second row alone yield nothing" },
        { { 0x5, 0x6, 0xb }, 0xb, "after a two-key row the scan goes on" },
        { { 0x8, 0x9, 0xc, 0xd }, FAILURE, "two-key rows 2 and 3" },
        { { 0x5, 0xc }, 0x5, "keys in two rows: the row read first wins" },
        { { 0xd, 0x3 }, 0x3, "keys in two rows: the row read first wins" },
        { { 0x9, 0xa, 0xf }, 0xf, "row 2 has two keys, row 3 one" },
    };
    for (const Case& c : cases) {
        for (int key : c.held) {
            keypad().press(key);
        }
        EXPECT_EQ(h.call("keypad_scan"), c.expected) << c.why;
        keypad().release_all();
    }
}

TEST_F(KeypadDriver, StatusIsTheScansAnswerForThatKey)
{
    keypad().press(0x5);
    EXPECT_EQ(h.call("keypad_status", { 0x5 }), KEY_DOWN);
    EXPECT_EQ(h.call("keypad_status", { 0x4 }), KEY_UP);
    keypad().press(0x1);
    EXPECT_EQ(h.call("keypad_status", { 0x5 }), KEY_UP) << "a key of the row read at 0x1c is held as well";
    EXPECT_EQ(h.call("keypad_status", { 0x1 }), KEY_DOWN);
    keypad().release_all();
    EXPECT_EQ(h.call("keypad_status", { 0x1 }), KEY_UP);
}

TEST_F(KeypadDriver, WaitKeydownWaitsForThatKeyAndStartsAgainAfterAGlitch)
{
    tap(0x3, 10, 100); // another key: ignored
    tap(0x5, 200, 10); // gone by the second look: wait for all up, 100 ms, start again
    tap(0x5, 400, 200);
    EXPECT_TRUE(ends_at(timed_call("keypad_wait_keydown", { 0x5 }), 430));
    EXPECT_TRUE(keypad().is_down(0x5));
}

TEST_F(KeypadDriver, GetcharAfterAPressShorterThanTheDebounceFailsOnlyAfterAnotherPress)
{
    tap(0x4, 10, 10); // over before the scan at 40 ms
    tap(0x8, 100, 50); // the press that the key-up wait begins with
    EXPECT_TRUE(returns_at(timed_call("keypad_getchar"), FAILURE, 250));
}

// The read the keypad handler makes: it starts with the key already down, or none.
TEST_F(KeypadDriver, GetcharDownNeverWaitsForAnotherPress)
{
    struct Case {
        const char* what;
        double hold; // from the call; 0: no key down at the call
        std::uint32_t result;
        double ms;
    };
    const Case cases[] = {
        { "no key down", 0, FAILURE, 0 },
        { "a tap over before the scan", 10, FAILURE, 30 },
        { "a whole press", 100, 0x9, 200 },
    };
    for (const Case& c : cases) {
        if (c.hold > 0) {
            keypad().press(0x9);
            at_ms(c.hold, [this] { keypad().release(0x9); });
        }
        tap(0x6, 150, 50); // a later press that must not be waited for
        EXPECT_TRUE(returns_at(timed_call("keypad_getchar_down"), c.result, c.ms)) << c.what;
        h.run_for_ms(300);
    }
}

} // namespace
