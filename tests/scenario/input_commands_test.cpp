// The scenario commands for keys, buttons and LEDs: what each one does to the board and
// when, and the messages of malformed lines and failed expectations.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "harness.h"
#include "scenario/scenario.h"

namespace {

using Button = board::PushButtons::Button;

// Runs short scripts against a board and compares the inputs that reach it, their times and the
// resulting key, button and LED states with what the commands promise. A listener set up in the
// constructor logs each press and release, while run() parses a script and executes its lines in
// order on one runner. Held keys, virtual time and the log carry over from one run() to the next
// within a test, so later scripts depend on earlier ones. Failed expectations come back as text,
// whereas malformed lines throw while parsing.
class InputCommands : public ::testing::Test {
protected:
    InputCommands()
    {
        h.board().add_input_listener([this](board::Cycles when, const std::string& what) {
            inputs.emplace_back(ms_since_start(when), what);
        });
    }

    // Times count from the fixture's start, not from the board's cycle zero, so whatever ran
    // before the first script does not shift the expected milliseconds.
    double ms_since_start(board::Cycles when) { return h.board().seconds_from_cycles(when - start) * 1000; }

    // Runs the lines as a script; returns the first failure's message, "" when all passed.
    std::string run(const std::string& script)
    {
        // The whole script is parsed before its first line acts, so a bad line anywhere throws
        // with the board untouched.
        auto lines = scenario::parse_script(scenario::all_commands(), script, "test.scn");
        for (const auto& line : lines) {
            scenario::Outcome outcome = line.action(runner);
            if (outcome.kind == scenario::Outcome::FAILED) {
                // The remaining lines are not run, but what the earlier ones did, such as holding
                // a key, stays in effect.
                return outcome.message;
            }
        }
        return "";
    }

    test::Harness h;
    // Reads the board's clock, so it must be declared after h.
    board::Cycles start = h.board().now();
    scenario::Runner runner { h.board(), h.ms(600000) };
    std::vector<std::pair<double, std::string>> inputs;
};

TEST_F(InputCommands, KeyAndButtonPressAndReleaseAndReturnAfterTheRelease)
{
    ASSERT_EQ(run("key a\nkey 5 hold 250ms\nbutton left\nbutton right hold 0.5s\n"), "");
    // Without a hold the press lasts 100 ms, and each command returns at its release, where the
    // next one begins: 0 + 100 + 250 + 100 + 500 = 950 ms.
    const std::vector<std::pair<double, std::string>> expected = {
        { 0, "press a" },
        { 100, "release a" },
        { 100, "press 5" },
        { 350, "release 5" },
        { 350, "press left" },
        { 450, "release left" },
        { 450, "press right" },
        { 950, "release right" },
    };
    // An assertion, because the loop indexes inputs by the expected count.
    ASSERT_EQ(inputs.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(inputs[i].second, expected[i].second);
        EXPECT_NEAR(inputs[i].first, expected[i].first, 0.1) << inputs[i].second;
    }
    // The script ends at the last release, so the final command waited out its 0.5 s hold.
    EXPECT_NEAR(ms_since_start(h.board().now()), 950, 0.1);
    EXPECT_FALSE(h.board().keypad().is_down(0x5));
    EXPECT_FALSE(h.board().push_buttons().is_down(Button::RIGHT));
}

TEST_F(InputCommands, PressHoldsKeysUntilReleased)
{
    ASSERT_EQ(run("press 3\npress C\nwait 10ms\nrelease 3\n"), "");
    EXPECT_FALSE(h.board().keypad().is_down(0x3));
    EXPECT_TRUE(h.board().keypad().is_down(0xc));
    // A bare release lets go of everything held, here c from the previous script as well as 7.
    ASSERT_EQ(run("press 7\nrelease\n"), "");
    EXPECT_FALSE(h.board().keypad().is_down(0xc));
    EXPECT_FALSE(h.board().keypad().is_down(0x7));
    // c comes last although 7 was pressed after it, so the releases do not follow the order of
    // pressing. The name is logged in lower case even though the script wrote C.
    EXPECT_EQ(inputs.back().second, "release c");

    // The first press succeeds and the second is the failure returned.
    EXPECT_EQ(run("press 4\npress 4\n"), "key 4 is already held");
    EXPECT_EQ(run("release 9\n"), "key 9 is not held");
}

// The lines a recording replays a window's buttons with.
TEST_F(InputCommands, PressHoldsButtonsUntilReleased)
{
    ASSERT_EQ(run("press right\npress 2\nwait 10ms\n"), "");
    EXPECT_TRUE(h.board().push_buttons().is_down(Button::RIGHT));
    ASSERT_EQ(run("release right\n"), "");
    EXPECT_FALSE(h.board().push_buttons().is_down(Button::RIGHT));
    // Releasing a named button leaves the held key 2 alone; the bare release below then frees both
    // it and the left button.
    EXPECT_TRUE(h.board().keypad().is_down(0x2));
    ASSERT_EQ(run("press left\nrelease\n"), "");
    EXPECT_FALSE(h.board().push_buttons().is_down(Button::LEFT));
    EXPECT_FALSE(h.board().keypad().is_down(0x2));
    EXPECT_EQ(run("release left\n"), "the left button is not held");
    EXPECT_EQ(run("press left\npress left\n"), "the left button is already held");
}

TEST_F(InputCommands, ExpectLedsSaysWhichLedIsLit)
{
    // PB9 and PB10 outputs; an LED is lit while its pin drives 0.
    constexpr std::uint32_t PCONB = 0x08, PDATB = 0x0c;
    auto drive = [&](bool pb9_low, bool pb10_low) {
        h.board().ports().write(PCONB, 4, 0);
        // A set bit puts the pin high and its LED out: drive(false, true) writes 0x200, leaving
        // PB9 dark and PB10 lit.
        h.board().ports().write(PDATB, 4, (pb9_low ? 0 : 1u << 9) | (pb10_low ? 0 : 1u << 10));
    };
    drive(true, true);
    EXPECT_EQ(run("expect-leds on\n"), "");
    EXPECT_EQ(run("expect-leds off\n"), "expected both LEDs dark: both are lit");
    drive(false, true);
    // One LED of each state fails the check for both lit, and the message has to tell which is
    // which.
    EXPECT_EQ(
        run("expect-leds on\n"), "expected both LEDs lit: the LED on PB9 is dark and the one on PB10 is lit");
    drive(false, false);
    EXPECT_EQ(run("expect-leds off\n"), "");
}

TEST_F(InputCommands, MalformedLinesAreRejectedNamingTheLineAndWhy)
{
    // Each message is a fragment that must occur in the error. A g fails as a digit, while 12 has
    // valid digits but names no single key, and a quoted 5 is not taken as a key either.
    const std::pair<const char*, const char*> cases[] = {
        { "key", "usage: key HEX [hold DURATION]" },
        { "key g", "'g' is not a hexadecimal digit" },
        { "key 12", "'12' is not a key" },
        { "key \"5\"", "'5' is not a key" },
        { "key 5 hold", "usage: key HEX [hold DURATION]" },
        { "key 5 for 1s", "usage: key HEX [hold DURATION]" },
        { "key 5 hold soon", "soon" },
        { "press", "usage: press HEX|left|right" },
        { "press middle", "'middle' is not a key" },
        { "press 5 6", "usage: press HEX|left|right" },
        { "release 5 6", "usage: release [HEX|left|right]" },
        { "button", "usage: button left|right [hold DURATION]" },
        { "button middle", "'middle' is not a button" },
        { "button left hold", "usage: button left|right [hold DURATION]" },
        { "expect-leds", "usage: expect-leds on|off" },
        { "expect-leds maybe", "'maybe' is not an LED state" },
    };
    for (const auto& [line, message] : cases) {
        try {
            // A valid line goes first so that the reported number must be 2; an error that always
            // named the first line would not pass.
            scenario::parse_script(
                scenario::all_commands(), std::string("wait 1s\n") + line + "\n", "test.scn");
            // Reached when parsing did not throw, which is itself the failure.
            ADD_FAILURE() << line << ": accepted";
        } catch (const scenario::ParseError& e) {
            std::string what = e.what();
            EXPECT_NE(what.find("test.scn:2: "), std::string::npos) << what;
            EXPECT_NE(what.find(message), std::string::npos) << line << ": " << what;
        }
    }
}

} // namespace
