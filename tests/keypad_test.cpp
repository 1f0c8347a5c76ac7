// The keypad driver on the virtual board: the scan's row order and chord rules, the
// debounced waits, whole key reads (plain, timed, with a timeout) and the keypad interrupt.
// Keys are pressed and released by board events scheduled while a driver call runs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input_test_support.h"

namespace {

constexpr std::uint32_t FAILURE = 0xff, TIMEOUT = 0xfe, KEY_DOWN = 1, KEY_UP = 0;
constexpr std::uint32_t BIT_KEYPAD = 1u << 24, BIT_GLOBAL = 1u << 26;
constexpr std::uint32_t I_ISPC = 0x01e00024, EXTINTPND = 0x01d20054;
constexpr std::uint32_t PISR_KEYPAD = 0x0c7fff80;
constexpr std::uint32_t SCRATCH = 0x0c080200; // free SDRAM for a result word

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

TEST_F(KeypadDriver, WaitAnyKeydownReturnsTheDebounceAfterThePress)
{
    tap(0x7, 50, 500);
    EXPECT_TRUE(ends_at(timed_call("keypad_wait_any_keydown"), 80));
    EXPECT_TRUE(ends_at(timed_call("keypad_wait_any_keydown"), 30))
        << "a key already down passes after 30 ms";
}

TEST_F(KeypadDriver, WaitKeydownWaitsForThatKeyAndStartsAgainAfterAGlitch)
{
    tap(0x3, 10, 100); // another key: ignored
    tap(0x5, 200, 10); // gone by the second look: wait for all up, 100 ms, start again
    tap(0x5, 400, 200);
    EXPECT_TRUE(ends_at(timed_call("keypad_wait_keydown", { 0x5 }), 430));
    EXPECT_TRUE(keypad().is_down(0x5));
}

TEST_F(KeypadDriver, WaitKeyupReturnsTheReleaseDebounceAfterTheRelease)
{
    tap(0x2, 10, 100);
    EXPECT_TRUE(ends_at(timed_call("keypad_wait_keyup", { 0x2 }), 210));

    // Any key: a second key pressed while the first is held delays the end until both are up.
    tap(0x4, 10, 100);
    tap(0x8, 50, 200);
    EXPECT_TRUE(ends_at(timed_call("keypad_wait_any_keyup"), 350));
}

TEST_F(KeypadDriver, GetcharReadsAWholePressAndRelease)
{
    tap(0xb, 10, 100);
    EXPECT_TRUE(returns_at(timed_call("keypad_getchar"), 0xb, 210));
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

TEST_F(KeypadDriver, BouncingContactsAreReadAsOneKey)
{
    keypad().set_bounce(h.ms(10));
    tap(0x9, 10, 200);
    EXPECT_TRUE(returns_at(timed_call("keypad_getchar"), 0x9, 310));
    // The release's chatter has settled within the key-up debounce: no phantom press.
    EXPECT_TRUE(returns_at(timed_call("keypad_timeout_getchar", { 300 }), TIMEOUT, 300));

    tap(0x6, 10, 200);
    EXPECT_TRUE(ends_at(timed_call("keypad_wait_keyup", { 0x6 }), 310));
}

TEST_F(KeypadDriver, TimeoutGetcharBoundsBothThePressAndTheRelease)
{
    struct Case {
        const char* what;
        std::function<void()> schedule;
        std::uint32_t ms;
        std::uint32_t expected;
        double at;
    };
    const Case cases[] = {
        { "no key", [] {}, 2000, TIMEOUT, 2000 },
        { "a press and release in time", [this] { tap(0x6, 500, 300); }, 2000, 0x6, 900 },
        { "a key held too long", [this] { tap(0xe, 100, 2500); }, 2000, TIMEOUT, 2130 },
        { "the release has its own time from the debounced press", [this] { tap(0x1, 1900, 1000); }, 2000,
            0x1, 3000 },
        { "a press shorter than the debounce", [this] { tap(0x1, 100, 10); }, 2000, FAILURE, 230 },
        { "a timeout of 0 has run out at once", [this] { tap(0x1, 0, 100); }, 0, TIMEOUT, 0 },
        { "a timeout beyond the count's range waits the longest it holds", [] {}, 7000, TIMEOUT, 6553 },
    };
    for (const Case& c : cases) {
        c.schedule();
        EXPECT_TRUE(returns_at(timed_call("keypad_timeout_getchar", { c.ms }), c.expected, c.at)) << c.what;
        keypad().release_all();
        h.run_for_ms(200); // lets any pending release happen before the next case
        keypad().release_all();
    }
}

TEST_F(KeypadDriver, GetchartimeStoresThePressDuration)
{
    struct Case {
        double hold;
        std::uint16_t expected_ms;
    };
    for (const Case& c : { Case { 500, 500 }, Case { 40, 40 }, Case { 8000, 6553 } }) {
        tap(0xc, 20, c.hold);
        h.board().write_u32(SCRATCH, 0xdeadbeef);
        EXPECT_TRUE(returns_at(timed_call("keypad_getchartime", { SCRATCH }), 0xc, 20 + c.hold + 100));
        std::uint32_t stored = h.board().read_u32(SCRATCH);
        EXPECT_NEAR(static_cast<double>(stored & 0xffff), c.expected_ms, 1.0) << "hold " << c.hold;
        EXPECT_EQ(stored >> 16, 0xdeadu) << "a 16-bit store leaves the next halfword alone";
    }
    std::uint32_t vector_word = h.board().read_u32(0);
    tap(0xc, 20, 100);
    EXPECT_TRUE(returns_at(timed_call("keypad_getchartime", { 0 }), 0xc, 220)) << "no place for the duration";
    EXPECT_EQ(h.board().read_u32(0), vector_word) << "nothing stored through a null pointer";
}

TEST_F(KeypadDriver, OpenSendsEachKeyDownToTheHandlerAndCloseStopsIt)
{
    test::CountingIrqHandler handler(h.board(), { EXTINTPND, 0 }, { I_ISPC, BIT_KEYPAD });
    tap(0x5, 0, 20); // while closed: a request left pending that open must clear
    h.run_for_ms(50);

    auto writes
        = h.register_writes_during([&] { h.call("keypad_open", { test::CountingIrqHandler::ADDRESS }); });
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], std::make_pair(std::string("EXTINTPND"), 0xffffffffu));
    EXPECT_EQ(writes[1], std::make_pair(std::string("I_ISPC"), BIT_KEYPAD));
    EXPECT_EQ(writes[2].first, "INTMSK");
    EXPECT_EQ(writes[2].second & (BIT_KEYPAD | BIT_GLOBAL), 0u);
    EXPECT_EQ(h.board().read_u32(PISR_KEYPAD), test::CountingIrqHandler::ADDRESS);

    h.call("sw_delay_ms", { 50 });
    EXPECT_EQ(handler.entries(), 0u) << "the stale request was cleared";

    tap(0x5, 10, 30);
    tap(0xa, 100, 30);
    EXPECT_TRUE(ends_at(timed_call("sw_delay_ms", { 200 }), 200));
    EXPECT_EQ(handler.entries(), 2u) << "one request per key going down";

    h.call("keypad_close");
    EXPECT_NE(h.board().interrupt_controller().mask() & BIT_KEYPAD, 0u);
    EXPECT_EQ(h.board().read_u32(PISR_KEYPAD), h.symbol("isr_KEYPAD_dummy"));
    tap(0x5, 10, 30);
    h.call("sw_delay_ms", { 100 });
    EXPECT_EQ(handler.entries(), 2u);
    EXPECT_EQ(h.uart_output().find("ERROR FATAL"), std::string::npos) << "no trap handler ran either";
}

} // namespace
