// The scale emulator on the virtual board: the loads drawn after the fixed seed, the
// one-second ramps read from timer 4, the button lock of timer 5, the LED lines and the
// loads too light to show. The board is brought up as main does it (sys_init,
// timers_init, scale_init); between calls the core waits in the monitor, where the
// emulator's interrupts are served.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "board/devices/leds.h"
#include "harness.h"

namespace {

using Button = board::PushButtons::Button;

constexpr double PRESS_MS = 50;
constexpr double RAMP_MS = 1000;
constexpr std::uint16_t HALF_RAMP_COUNT = 7812;

class ScaleEmulator : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.call("sys_init");
        h.call("timers_init");
        h.call("scale_init");
    }

    std::uint32_t weight() { return h.call("scale_getWeight"); }

    // A press and release of a push button; returns with the ramp PRESS_MS under way.
    void press(Button button = Button::LEFT)
    {
        h.board().push_buttons().press(button);
        h.run_for_ms(PRESS_MS);
        h.board().push_buttons().release(button);
    }

    // A press, then the rest of the ramp and a little more.
    std::uint32_t press_and_settle(Button button = Button::LEFT)
    {
        press(button);
        h.run_for_ms(RAMP_MS - PRESS_MS + 100);
        return weight();
    }

    // Both LED lines lit (driven low), both dark (high); a mixed state fails.
    bool leds_lit()
    {
        board::Leds leds(h.board().ports());
        EXPECT_EQ(leds.lit(0), leds.lit(1)) << "the two LED lines differ";
        return leds.lit(0);
    }

    void set_generator(std::uint32_t state) { h.board().write_u32(h.symbol("num"), state); }

    // Runs in half-count steps until timer 4 shows `count` or less.
    std::uint16_t run_until_timer4_reaches(std::uint16_t count)
    {
        board::Cycles step = h.board().timers().cycles_per_count(4) / 2;
        while (h.board().timers().count(4) > count) {
            h.run_for_cycles(step);
        }
        return h.board().timers().count(4);
    }

    test::Harness h;
};

TEST_F(ScaleEmulator, IsEmptyWithTheLedsDarkUntilTheFirstPress)
{
    EXPECT_EQ(weight(), 0u);
    EXPECT_FALSE(leds_lit());
    h.run_for_ms(3000);
    EXPECT_EQ(weight(), 0u);
    EXPECT_FALSE(leds_lit());
}

TEST_F(ScaleEmulator, LoadsFollowTheFixedSeedWithTheLedsShowingGoodsOn)
{
    const std::uint32_t loads[] = { 2184, 273, 546, 1092 };
    for (std::uint32_t load : loads) {
        EXPECT_EQ(press_and_settle(Button::LEFT), load);
        EXPECT_TRUE(leds_lit()) << "load " << load;
        EXPECT_EQ(press_and_settle(Button::RIGHT), 0u) << "taking off " << load;
        EXPECT_FALSE(leds_lit()) << "taken off " << load;
    }
}

TEST_F(ScaleEmulator, RampsLastOneSecondThroughTheMidpoint)
{
    press();
    EXPECT_TRUE(leds_lit()) << "the lines go low when the ramp starts";
    ASSERT_EQ(run_until_timer4_reaches(HALF_RAMP_COUNT), HALF_RAMP_COUNT);
    EXPECT_EQ(weight(), 1092u) << "(15625 - 7812) x 34952 / 250000";

    h.run_for_ms(RAMP_MS / 2 - 20);
    std::uint32_t before_end = weight();
    EXPECT_GT(before_end, 1092u);
    EXPECT_LT(before_end, 2184u) << "the ramp still runs 20 ms before its second is over";
    h.run_for_ms(40);
    EXPECT_EQ(weight(), 2184u);

    press();
    EXPECT_FALSE(leds_lit()) << "the lines go high when the take-off starts";
    ASSERT_EQ(run_until_timer4_reaches(HALF_RAMP_COUNT), HALF_RAMP_COUNT);
    EXPECT_EQ(weight(), 1092u) << "7812 x 34952 / 250000";
    h.run_for_ms(RAMP_MS / 2 + 20);
    EXPECT_EQ(weight(), 0u);
}

TEST_F(ScaleEmulator, ReadingRisesAndFallsSteadily)
{
    auto sample_ramp = [this] {
        std::vector<std::uint32_t> readings;
        press();
        for (int i = 0; i < 10; ++i) {
            readings.push_back(weight());
            h.run_for_ms(100);
        }
        return readings;
    };
    std::vector<std::uint32_t> rising = sample_ramp();
    for (std::size_t i = 1; i < rising.size(); ++i) {
        EXPECT_GT(rising[i], rising[i - 1]) << "sample " << i;
    }
    EXPECT_EQ(weight(), 2184u);
    std::vector<std::uint32_t> falling = sample_ramp();
    for (std::size_t i = 1; i < falling.size(); ++i) {
        EXPECT_LT(falling[i], falling[i - 1]) << "sample " << i;
    }
    EXPECT_EQ(weight(), 0u);
}

TEST_F(ScaleEmulator, PressesDuringARampAreDroppedNotQueued)
{
    press(Button::LEFT);
    h.run_for_ms(250);
    press(Button::RIGHT);
    h.run_for_ms(400);
    press(Button::LEFT);
    h.run_for_ms(400);
    EXPECT_EQ(weight(), 2184u);
    EXPECT_TRUE(leds_lit());

    h.run_for_ms(2000);
    EXPECT_EQ(weight(), 2184u) << "a press made during the lock must not act once it ends";
    EXPECT_TRUE(leds_lit());

    EXPECT_EQ(press_and_settle(), 0u) << "a press after the lock takes the goods off";
    EXPECT_FALSE(leds_lit());
}

// A press late in the lock, or one held past its end, is dropped as well: the load put on
// stays, and only a press after the lock takes it off.
TEST_F(ScaleEmulator, PressesLateInTheLockAreDroppedToo)
{
    struct Case {
        const char* what;
        Button button;
        double after_ms, hold_ms; // from the end of the put-on's press
    };
    const Case cases[] = {
        { "the right button 20 ms before the lock ends", Button::RIGHT, RAMP_MS - PRESS_MS - 70, 50 },
        { "the left button held past the lock's end", Button::LEFT, RAMP_MS - PRESS_MS - 200, 400 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        press();
        h.run_for_ms(c.after_ms);
        h.board().push_buttons().press(c.button);
        h.run_for_ms(c.hold_ms);
        h.board().push_buttons().release(c.button);
        h.run_for_ms(RAMP_MS);
        const std::uint32_t settled = weight();
        EXPECT_NE(settled, 0u) << "goods put on";
        h.run_for_ms(1000);
        EXPECT_EQ(weight(), settled);
        EXPECT_TRUE(leds_lit()) << "the press made during the lock did not take the goods off";

        EXPECT_EQ(press_and_settle(), 0u);
        EXPECT_FALSE(leds_lit());
    }
}

TEST_F(ScaleEmulator, LightAndHeavyLoadsFromChosenGeneratorStates)
{
    struct Case {
        const char* what;
        std::uint32_t state; // generator state before the put-on
        std::uint32_t settled;
        std::uint32_t at_midpoint;
        bool next_press_takes_off;
    };
    const Case cases[] = {
        // Next state 0x00000004: a load of 4/16 of the resolution reads 0, yet goods are on.
        { "below 16", 0x00000002, 0, 0, true },
        // Next state 0x00400000: the 16-bit load is 0, so the scale counts as empty again.
        { "zero", 0x00200000, 0, 0, false },
        // Next state 0x0000ffff: the heaviest load; 15625 x 65535 needs 32 bits.
        { "heaviest", 0x00007fff, 4095, 2048, true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_generator(c.state);
        press();
        ASSERT_EQ(run_until_timer4_reaches(HALF_RAMP_COUNT), HALF_RAMP_COUNT);
        EXPECT_EQ(weight(), c.at_midpoint);
        h.run_for_ms(RAMP_MS);
        EXPECT_EQ(weight(), c.settled);
        EXPECT_TRUE(leds_lit()) << "a put-on drives the lines low whatever it weighs";

        press_and_settle();
        EXPECT_EQ(leds_lit(), !c.next_press_takes_off);
        if (leds_lit()) {
            press_and_settle(); // take the new load off before the next case
        }
        EXPECT_FALSE(leds_lit());
    }
}

} // namespace
