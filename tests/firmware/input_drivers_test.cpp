// What the keypad and the push-button drivers do alike, one suite run on each: the
// debounced waits, whole reads (plain, timed, with a timeout), bouncing contacts, and
// their interrupt opened for a handler and closed again. Inputs are pressed and released
// by board events scheduled while a driver call runs. What only one of them does is in
// keypad_test.cpp and pbs_test.cpp.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "input_test_support.h"

namespace {

using Button = board::PushButtons::Button;
using test::ends_at;
using test::returns_at;

constexpr std::uint32_t FAILURE = 0xff, TIMEOUT = 0xfe;
constexpr std::uint32_t BIT_GLOBAL = 1u << 26;
constexpr std::uint32_t I_ISPC = 0x01e00024, EXTINTPND = 0x01d20054;
constexpr std::uint32_t SCRATCH = 0x0c080200; // free SDRAM for a result word

struct Driver {
    const char* name;
    bool keypad; // else the push buttons
    const char* reads; // prefix of the reads and waits: "keypad_", "pb_"
    const char* device; // prefix of init, open and close: "keypad_", "pbs_"
    std::uint32_t first, second; // two inputs, by the code the reads return
    std::uint32_t irq_bit, slot; // the interrupt's INTMSK bit and handler-table slot
    std::uint32_t open_clears; // what open writes to EXTINTPND
    std::uint32_t handler_clears; // what a handler writes to EXTINTPND before I_ISPC
    const char* trap; // the trap handler that close puts back
};

const Driver DRIVERS[] = {
    { "Keypad", true, "keypad_", "keypad_", 0xc, 0x5, 1u << 24, 0x0c7fff80, 0xffffffff, 0,
        "isr_KEYPAD_dummy" },
    { "PushButtons", false, "pb_", "pbs_", 0x40, 0x80, 1u << 21, 0x0c7fff74, 0xc, 0xc, "isr_PB_dummy" },
};

void PrintTo(const Driver& driver, std::ostream* os)
{
    *os << driver.name;
}

class InputDrivers : public test::InputDriverTest, public ::testing::WithParamInterface<Driver> {
protected:
    void SetUp() override
    {
        InputDriverTest::SetUp();
        h.call(device("init"));
    }

    const Driver& driver() const { return GetParam(); }
    std::string read(const char* operation) const { return std::string(driver().reads) + operation; }
    std::string device(const char* operation) const { return std::string(driver().device) + operation; }

    void set(std::uint32_t code, bool down)
    {
        board::Board& board = h.board();
        if (driver().keypad) {
            down ? board.keypad().press(static_cast<int>(code))
                 : board.keypad().release(static_cast<int>(code));
            return;
        }
        Button button = code == 0x40 ? Button::LEFT : Button::RIGHT;
        down ? board.push_buttons().press(button) : board.push_buttons().release(button);
    }
    void release_all()
    {
        h.board().keypad().release_all();
        h.board().push_buttons().release_all();
    }
    void set_bounce(double ms)
    {
        h.board().keypad().set_bounce(h.ms(ms));
        h.board().push_buttons().set_bounce(h.ms(ms));
    }

    // Presses the input `start` ms from now and releases it `hold` ms later.
    void tap(std::uint32_t code, double start, double hold)
    {
        at_ms(start, [this, code] { set(code, true); });
        at_ms(start + hold, [this, code] { set(code, false); });
    }
};

TEST_P(InputDrivers, WaitsEndTheirDebounceAfterThePressOrTheRelease)
{
    const std::uint32_t first = driver().first, second = driver().second;
    tap(first, 50, 500);
    EXPECT_TRUE(ends_at(timed_call(read("wait_any_keydown")), 80));
    EXPECT_TRUE(ends_at(timed_call(read("wait_any_keydown")), 30))
        << "an input already down passes after 30 ms";
    h.run_for_ms(600);

    tap(first, 10, 100);
    EXPECT_TRUE(ends_at(timed_call(read("wait_keyup"), { first }), 210));

    // A second input pressed while the first is held delays the end until both are up.
    tap(first, 10, 90);
    tap(second, 50, 250);
    EXPECT_TRUE(ends_at(timed_call(read("wait_any_keyup")), 400));
}

TEST_P(InputDrivers, GetcharReadsAWholePressAndRelease)
{
    tap(driver().second, 10, 100);
    EXPECT_TRUE(returns_at(timed_call(read("getchar")), driver().second, 210));
}

TEST_P(InputDrivers, BouncingContactsAreReadAsOnePress)
{
    set_bounce(10);
    tap(driver().second, 10, 200);
    EXPECT_TRUE(returns_at(timed_call(read("getchar")), driver().second, 310));
    // The release's chatter has settled within the key-up debounce: no phantom press.
    EXPECT_TRUE(returns_at(timed_call(read("timeout_getchar"), { 300 }), TIMEOUT, 300));

    tap(driver().first, 10, 200);
    EXPECT_TRUE(ends_at(timed_call(read("wait_keyup"), { driver().first }), 310));
}

TEST_P(InputDrivers, TimeoutGetcharBoundsBothThePressAndTheRelease)
{
    const std::uint32_t first = driver().first, second = driver().second;
    struct Case {
        const char* what;
        std::function<void()> schedule;
        std::uint32_t ms;
        std::uint32_t expected;
        double at;
    };
    const Case cases[] = {
        { "nothing pressed", [] {}, 2000, TIMEOUT, 2000 },
        { "a press and release in time", [&] { tap(second, 500, 300); }, 2000, second, 900 },
        { "held too long", [&] { tap(first, 100, 2500); }, 2000, TIMEOUT, 2130 },
        { "the release has its own time from the debounced press", [&] { tap(first, 1900, 1000); }, 2000,
            first, 3000 },
        { "a press shorter than the debounce", [&] { tap(first, 100, 10); }, 2000, FAILURE, 230 },
        { "a timeout of 0 has run out at once", [&] { tap(first, 0, 100); }, 0, TIMEOUT, 0 },
        { "a timeout beyond the count's range waits the longest it holds", [] {}, 7000, TIMEOUT, 6553 },
    };
    for (const Case& c : cases) {
        c.schedule();
        EXPECT_TRUE(returns_at(timed_call(read("timeout_getchar"), { c.ms }), c.expected, c.at)) << c.what;
        h.run_for_ms(1000); // lets every scheduled release happen before the next case
        release_all();
    }
}

// The duration is timer 3's count of 100 us from the press's detection to the release's,
// divided by 10 with the remainder dropped: a release 0.7 ms into a millisecond still
// reads the whole milliseconds before it.
TEST_P(InputDrivers, GetchartimeStoresThePressDurationInWholeMilliseconds)
{
    struct Case {
        double hold_ms;
        std::uint16_t stored;
    };
    const Case cases[] = { { 500.7, 500 }, { 40.7, 40 }, { 8000, 6553 } };
    for (const Case& c : cases) {
        SCOPED_TRACE("held " + std::to_string(c.hold_ms) + " ms");
        tap(driver().first, 20, c.hold_ms);
        h.board().write_u32(SCRATCH, 0xdeadbeef);
        EXPECT_TRUE(
            returns_at(timed_call(read("getchartime"), { SCRATCH }), driver().first, 20 + c.hold_ms + 100));
        std::uint32_t stored = h.board().read_u32(SCRATCH);
        EXPECT_EQ(stored & 0xffff, c.stored);
        EXPECT_EQ(stored >> 16, 0xdeadu) << "a 16-bit store leaves the next halfword alone";
    }
    std::uint32_t vector_word = h.board().read_u32(0);
    tap(driver().first, 20, 100);
    EXPECT_TRUE(returns_at(timed_call(read("getchartime"), { 0 }), driver().first, 220))
        << "no place for the duration";
    EXPECT_EQ(h.board().read_u32(0), vector_word) << "nothing stored through a null pointer";
}

TEST_P(InputDrivers, OpenSendsEachPressToTheHandlerAndCloseStopsIt)
{
    const Driver& d = driver();
    test::CountingIrqHandler handler(h.board(), { EXTINTPND, d.handler_clears }, { I_ISPC, d.irq_bit });
    tap(d.first, 0, 20); // while closed: a request left pending that open must clear
    h.run_for_ms(50);

    auto writes
        = h.register_writes_during([&] { h.call(device("open"), { test::CountingIrqHandler::ADDRESS }); });
    ASSERT_EQ(writes.size(), 3u);
    EXPECT_EQ(writes[0], std::make_pair(std::string("EXTINTPND"), d.open_clears));
    EXPECT_EQ(writes[1], std::make_pair(std::string("I_ISPC"), d.irq_bit));
    EXPECT_EQ(writes[2].first, "INTMSK");
    EXPECT_EQ(writes[2].second & (d.irq_bit | BIT_GLOBAL), 0u);
    EXPECT_EQ(h.board().read_u32(d.slot), test::CountingIrqHandler::ADDRESS);

    h.call("sw_delay_ms", { 50 });
    EXPECT_EQ(handler.entries(), 0u) << "the stale request was cleared";

    tap(d.first, 10, 30);
    tap(d.second, 100, 30);
    EXPECT_TRUE(ends_at(timed_call("sw_delay_ms", { 200 }), 200));
    EXPECT_EQ(handler.entries(), 2u) << "one request per input going down";

    h.call(device("close"));
    EXPECT_NE(h.board().interrupt_controller().mask() & d.irq_bit, 0u);
    EXPECT_EQ(h.board().read_u32(d.slot), h.symbol(d.trap));
    tap(d.second, 10, 30);
    h.call("sw_delay_ms", { 100 });
    EXPECT_EQ(handler.entries(), 2u);
    EXPECT_EQ(h.uart_output().find("ERROR FATAL"), std::string::npos) << "no trap handler ran either";
}

INSTANTIATE_TEST_SUITE_P(Both, InputDrivers, ::testing::ValuesIn(DRIVERS),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
