// The keypad and push-button models on their own, against the board's circuit: the
// keypad's row window, its line on PG1 and external interrupt 1, the buttons on PG6 and
// PG7 with their EXTINTPND flags, and contact bounce.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/devices/interrupt_controller.h"
#include "board/devices/io_ports.h"
#include "board/devices/keypad.h"
#include "board/devices/push_buttons.h"
#include "fake_services.h"

namespace {

using board::Cycles;
using board::IoPorts;
using board::Keypad;
using board::PushButtons;
using Button = PushButtons::Button;

constexpr std::uint32_t PDATG = 0x44, PCONG = 0x40, EXTINT = 0x50, EXTINTPND = 0x54;
constexpr std::uint32_t EINT1_BIT = 1u << 24, EINT4567_BIT = 1u << 21;
// One offset for each row, 0 to 3. A row is selected by a low address line, A1 for row 0 up to A4
// for row 3: 0xfb has only bit 2 clear, so it reads row 1.
constexpr std::uint32_t ROW_OFFSETS[4] = { 0x1c, 0xfb, 0xf7, 0xef };

// Both input models act on the same ports, which pass edges on to the interrupt controller in
// `services`. The members are built in the order declared, and each needs those before it.
class InputModels : public ::testing::Test {
protected:
    void SetUp() override
    {
        // As the firmware sets port G up: PG1, PG6 and PG7 external interrupts, falling edge.
        ports.write(PCONG, 4, 0xf5ff);
        ports.write(EXTINT, 4, 0x22000220);
    }

    // Reads the level through PDATG as the firmware would, so it covers the whole way from the
    // contact to the register.
    bool pin(int n) { return (ports.read(PDATG, 4) >> n) & 1; }
    std::uint32_t pending() { return services.intc().pending(); }
    // 0x24 is the controller's I_ISPC register.
    void clear_pending(std::uint32_t bits) { services.intc().write(0x24, 4, bits); }

    test::FakeServices services;
    IoPorts ports { services };
    Keypad keypad { services, ports };
    PushButtons buttons { services, ports };
};

TEST_F(InputModels, EachKeyShowsInItsOwnRowAndColumnOnly)
{
    for (int key = 0; key < Keypad::KEYS; ++key) {
        keypad.press(key);
        for (int row = 0; row < 4; ++row) {
            // Keys are numbered row by row, four to a row, and the first column is bit 3, active
            // low. Key 6 is in row 1, column 2: 0x8 >> 2 is 0x2, so that row reads 0xfd and the
            // others 0xff.
            std::uint8_t expected
                = row == key / 4 ? static_cast<std::uint8_t>(0xff & ~(0x8u >> (key % 4))) : 0xff;
            EXPECT_EQ(keypad.read(ROW_OFFSETS[row], 1), expected) << "key " << key << " row " << row;
        }
        keypad.release(key);
    }
}

TEST_F(InputModels, ChordsShowAsExactlyTheKeysHeldWithoutGhosts)
{
    struct Case {
        std::vector<int> keys;
        std::uint32_t offset;
        std::uint8_t expected;
    };
    // Each expected byte is 0xff less the column bits of the held keys in the selected rows. Keys
    // 1 and 10 at 0xf5, where A1 and A3 are low, clear 0x4 and 0x2, which gives 0xf9.
    const Case cases[] = {
        { { 0, 2 }, 0x1c, 0xf5 }, // two keys of one row
        { { 0, 1, 4 }, 0xfb, 0xf7 }, // three corners of a square: no ghost key 5
        { { 0, 1, 4 }, 0x1c, 0xf3 }, { { 1, 10 }, 0xf5, 0xf9 }, // A1 and A3 low: rows 0 and 2 read together
        { { 1, 6 }, 0xf5, 0xfb }, // key 6 is in row 1, not selected
        { { 3, 12 }, 0x00, 0xf6 }, // every row selected
        { { 3, 12 }, 0x1e, 0xff }, // no address line low: no row selected
        { { 0 }, 0xfd, 0xf7 }, // 0xfd holds A1 low as 0x1c does
    };
    for (const Case& c : cases) {
        for (int key : c.keys) {
            keypad.press(key);
        }
        EXPECT_EQ(keypad.read(c.offset, 1), c.expected) << "offset 0x" << std::hex << c.offset;
        // Keys left down would show in the next case's reading.
        keypad.release_all();
    }
}

TEST_F(InputModels, KeypadLineIsLowWhileAnyKeyIsDownAndItsFallingEdgeRequestsEint1)
{
    EXPECT_TRUE(pin(1));
    keypad.press(5);
    EXPECT_FALSE(pin(1));
    EXPECT_TRUE(pending() & EINT1_BIT);
    // Cleared so that the last check of this test sees only requests raised by the second press or
    // by the releases.
    clear_pending(EINT1_BIT);

    keypad.press(9); // the line is already low: no new edge
    keypad.release(5);
    EXPECT_FALSE(pin(1));
    keypad.release(9);
    EXPECT_TRUE(pin(1));
    EXPECT_FALSE(pending() & EINT1_BIT);
}

TEST_F(InputModels, ButtonsPullTheirPinsLowAndFlagTheirExternalInterrupts)
{
    buttons.press(Button::LEFT);
    EXPECT_FALSE(pin(6));
    EXPECT_TRUE(pin(7));
    // PG6 is EINT6, whose flag is bit 2. The flags add up: with the right button's 0x8 the
    // register reads 0xc below.
    EXPECT_EQ(ports.read(EXTINTPND, 4), 0x4u);
    EXPECT_TRUE(pending() & EINT4567_BIT);

    buttons.press(Button::RIGHT);
    EXPECT_FALSE(pin(7));
    EXPECT_EQ(ports.read(EXTINTPND, 4), 0xcu);

    buttons.release_all();
    EXPECT_TRUE(pin(6) && pin(7));
    EXPECT_FALSE(buttons.is_down(Button::LEFT) || buttons.is_down(Button::RIGHT));
    EXPECT_EQ(ports.read(EXTINTPND, 4), 0xcu) << "a release is no falling edge";
}

TEST_F(InputModels, BounceTogglesTheContactAndSettlesWithinTheBounceTime)
{
    // 64000 cycles are one millisecond.
    const Cycles bounce = 64000 * 5; // 5 ms
    keypad.set_bounce(bounce);
    buttons.set_bounce(bounce);

    for (bool press : { true, false }) {
        Cycles start = services.scheduler().now();
        if (press) {
            keypad.press(0xa);
            buttons.press(Button::RIGHT);
        } else {
            keypad.release(0xa);
            buttons.release(Button::RIGHT);
        }
        int key_changes = 0, button_changes = 0;
        // Sampled after the press or release call, so a change made within that call is not
        // counted.
        bool key_line = pin(1), button_line = pin(7);
        // Runs to twice the bounce time, so that a contact still moving after `start + bounce`
        // would be caught by the check inside.
        services.advance(start + 2 * bounce, [&] {
            EXPECT_LE(services.scheduler().now(), start + bounce);
            key_changes += pin(1) != key_line;
            button_changes += pin(7) != button_line;
            key_line = pin(1);
            button_line = pin(7);
            // is_down() tells what the user does with the key, not the state of the contact, so it
            // must not flicker with the line.
            EXPECT_EQ(keypad.is_down(0xa), press) << "the key is held throughout its bounce";
        });
        EXPECT_GE(key_changes, 4);
        // Equal counts show that the keypad and the buttons bounce the same number of times for
        // the same setting.
        EXPECT_EQ(key_changes, button_changes);
        // Once settled, the lines are low after the press and high after the release.
        EXPECT_EQ(pin(1), !press);
        EXPECT_EQ(pin(7), !press);
        // Key 0xa is in row 2, column 2, so its bit is 0x2 and the row reads 0xfd while it is
        // held.
        EXPECT_EQ(keypad.read(0xf7, 1), press ? 0xfdu : 0xffu);
    }
}

TEST_F(InputModels, BouncingPressesRaiseSeveralEdgesCleanOnesOne)
{
    // Counts the requests of EINT1 during one press. Each is cleared as soon as it is counted,
    // since two edges on a request still pending would look like one.
    auto falling_edges_of_one_press = [&](Cycles bounce) {
        keypad.set_bounce(bounce);
        clear_pending(EINT1_BIT);
        int edges = 0;
        keypad.press(3);
        // 10 ms, twice the longest bounce used here, so the contact has settled before the
        // release.
        services.advance(services.scheduler().now() + 64000 * 10, [&] {
            edges += (pending() & EINT1_BIT) != 0;
            clear_pending(EINT1_BIT);
        });
        edges += (pending() & EINT1_BIT) != 0; // the press itself, if nothing ran after it
        keypad.release(3);
        // Lets the release finish its own bounce, so that the next call starts from an open
        // contact.
        services.advance(services.scheduler().now() + 64000 * 10, [] {});
        return edges;
    };
    EXPECT_EQ(falling_edges_of_one_press(0), 1);
    EXPECT_GT(falling_edges_of_one_press(64000 * 5), 1);
}

TEST_F(InputModels, ReleasingDuringThePressBounceSettlesOpen)
{
    keypad.set_bounce(64000 * 5);
    keypad.press(7);
    // Only 1 ms into the 5 ms bounce, so changes of the press may still be due when the key is
    // released.
    services.advance(services.scheduler().now() + 64000, [] {});
    keypad.release(7);
    // Long enough for the release's bounce and for whatever is left of the press's; a leftover
    // change that closed the contact again would leave the line low.
    services.advance(services.scheduler().now() + 64000 * 20, [] {});
    EXPECT_TRUE(pin(1));
    EXPECT_EQ(keypad.read(0xfb, 1), 0xffu);
}

TEST_F(InputModels, WritesAndWideReadsOfTheWindowAreReported)
{
    keypad.press(0);
    keypad.write(0x1c, 1, 0);
    // The lowest byte comes from 0x1c. Bit 1 is clear in 0x1c and 0x1d, which select row 0 and
    // show key 0 as 0xf7; it is set in 0x1e and 0x1f, which select no row and read 0xff.
    EXPECT_EQ(keypad.read(0x1c, 4), 0xfffff7f7u) << "one byte read per lane: 0x1c, 0x1d, 0x1e, 0x1f";
    // One report for the write and one for the four-byte read.
    EXPECT_EQ(services.reports.size(), 2u);
    // Four rows of four keys are numbered 0 to 15, so 16 is the first number out of range.
    EXPECT_THROW(keypad.press(16), std::out_of_range);
}

} // namespace
