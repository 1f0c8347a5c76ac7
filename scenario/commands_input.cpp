// Scenario commands: keypad, push-button and LED. Every change of an input goes through
// Board::input, stamped with the virtual time; a command that presses and releases
// returns once the release has happened.
#include <string>
#include <vector>

#include "board/devices/leds.h"
#include "frontend/board_inputs.h"
#include "scenario.h"

namespace scenario {

namespace {

using board::Board;
using board::Cycles;
using board::PushButtons;
using Button = PushButtons::Button;

// In virtual time, for key and button when no hold is given: at 64 MHz it comes to 6,400,000
// cycles.
constexpr double DEFAULT_HOLD_SECONDS = 0.1;

// Accepts a single bare character, so both 12 and a quoted "5" are refused here. Whether the
// character is a hexadecimal digit is left to parse_hex_digit.
int parse_scancode(const Token& token)
{
    if (token.quoted || token.text.size() != 1) {
        throw ParseError(shown_word(token.text) + " is not a key: give one hexadecimal digit 0..f");
    }
    return parse_hex_digit(token.text);
}

// The quotes matter: a quoted "left" is a text, not a button name.
Button parse_button(const Token& token)
{
    if (!token.quoted && token.text == "left") {
        return Button::LEFT;
    }
    if (!token.quoted && token.text == "right") {
        return Button::RIGHT;
    }
    throw ParseError(shown_word(token.text) + " is not a button: give left or right");
}

// The optional "hold DURATION" after the first argument, in seconds.
double parse_hold(const std::vector<Token>& args, const char* usage)
{
    if (args.size() == 1) {
        return DEFAULT_HOLD_SECONDS;
    }
    // Callers have let one to three arguments through, so this also catches the count of two, as
    // in "key 5 hold" with no duration.
    if (args.size() != 3 || args[1].quoted || args[1].text != "hold") {
        usage_error(usage);
    }
    return parse_seconds(args[2].text);
}

void set_key(Board& board, int scancode, bool down)
{
    frontend::set_input(board, scancode, down);
}

// Keys and buttons share one numbering in the frontend: a key's scancode is its input number as it
// stands, while a button has to be mapped to its own.
int input_of(Button button)
{
    return button == Button::LEFT ? frontend::BUTTON_LEFT_INPUT : frontend::BUTTON_RIGHT_INPUT;
}

void set_button(Board& board, Button button, bool down)
{
    frontend::set_input(board, input_of(button), down);
}

Outcome out_of_time(const std::string& what)
{
    return Outcome::failed("the run reached its time limit " + what);
}

// Each usage text serves both the parser's errors and the registration at the end, so the two
// cannot drift apart.
constexpr const char* KEY_USAGE = "key HEX [hold DURATION]";
constexpr const char* PRESS_USAGE = "press HEX|left|right";
constexpr const char* RELEASE_USAGE = "release [HEX|left|right]";
constexpr const char* BUTTON_USAGE = "button left|right [hold DURATION]";
constexpr const char* EXPECT_LEDS_USAGE = "expect-leds on|off";

// What press and release act on: a keypad key or a push button.
struct Held {
    // This field decides which kind is meant: 0 or more is a keypad key, -1 a push button. For a
    // key, the button below keeps its default LEFT and means nothing, so scancode has to be tested
    // first.
    int scancode = -1; // or
    Button button = Button::LEFT;

    static Held parse(const Token& token)
    {
        Held held;
        // The button names are tried first and the rest is read as a key, so a wrong word such as
        // "up" is reported as not being a key.
        if (!token.quoted && (token.text == "left" || token.text == "right"))
            held.button = parse_button(token);
        else
            held.scancode = parse_scancode(token);
        return held;
    }
    std::string name() const
    {
        return scancode >= 0 ? "key " + frontend::input_name(scancode)
                             : "the " + frontend::input_name(input_of(button)) + " button";
    }
    // Asks the board itself instead of remembering earlier commands, so an input changed by
    // something other than this script is seen as well.
    bool is_down(Board& board) const
    {
        return scancode >= 0 ? board.keypad().is_down(scancode) : board.push_buttons().is_down(button);
    }
    void set(Board& board, bool down) const
    {
        if (scancode >= 0)
            set_key(board, scancode, down);
        else
            set_button(board, button, down);
    }
};

// Presses, holds and releases `held`; the release happens even when time ran out, so
// nothing stays held.
Action press_and_release(Held held, double hold_seconds)
{
    // Both values are captured by copy, since the action runs after the parser has returned.
    return [held, hold_seconds](Runner& runner) {
        Board& board = runner.board();
        // Unlike press, this does not mind an input that is already down, and it always ends with
        // the input up: after "press 5", a "key 5" leaves key 5 released.
        held.set(board, true);
        bool in_time = runner.run_for(board.cycles_from_seconds(hold_seconds));
        held.set(board, false);
        return in_time ? Outcome::ok() : out_of_time("while " + held.name() + " was held");
    };
}

Action parse_key(const std::vector<Token>& args)
{
    expect_arguments(args, 1, 3, KEY_USAGE);
    Held key;
    key.scancode = parse_scancode(args[0]);
    // parse_hold runs here, while the script is parsed, so a bad duration is refused before any
    // key is pressed.
    return press_and_release(key, parse_hold(args, KEY_USAGE));
}

Action parse_press(const std::vector<Token>& args)
{
    expect_arguments(args, 1, 1, PRESS_USAGE);
    Held held = Held::parse(args[0]);
    return [held](Runner& runner) {
        // Tested when the action runs, because whether the input is down depends on the commands
        // before it.
        if (held.is_down(runner.board()))
            return Outcome::failed(held.name() + " is already held");
        // No virtual time passes here: the input stays down through the following commands until a
        // release, or a key or button command on the same input, lets it go.
        held.set(runner.board(), true);
        return Outcome::ok();
    };
}

Action parse_release(const std::vector<Token>& args)
{
    expect_arguments(args, 0, 1, RELEASE_USAGE);
    // The bare form lets go of whatever is down and succeeds even when nothing is, whereas naming
    // an input that is not held is a failure.
    if (args.empty()) {
        return [](Runner& runner) {
            Board& board = runner.board();
            for (int scancode = 0; scancode < board::Keypad::KEYS; ++scancode) {
                // Inputs that are already up are passed over, so no input event is made for them.
                if (board.keypad().is_down(scancode))
                    set_key(board, scancode, false);
            }
            for (Button button : { Button::LEFT, Button::RIGHT }) {
                if (board.push_buttons().is_down(button))
                    set_button(board, button, false);
            }
            return Outcome::ok();
        };
    }
    Held held = Held::parse(args[0]);
    return [held](Runner& runner) {
        // The counterpart of the test in press: a release with no press before it fails the script
        // instead of passing unnoticed.
        if (!held.is_down(runner.board()))
            return Outcome::failed(held.name() + " is not held");
        held.set(runner.board(), false);
        return Outcome::ok();
    };
}

Action parse_button_command(const std::vector<Token>& args)
{
    expect_arguments(args, 1, 3, BUTTON_USAGE);
    // The default scancode of -1 already marks this as a push button, so only the button is filled
    // in.
    Held button;
    button.button = parse_button(args[0]);
    return press_and_release(button, parse_hold(args, BUTTON_USAGE));
}

Action parse_expect_leds(const std::vector<Token>& args)
{
    expect_arguments(args, 1, 1, EXPECT_LEDS_USAGE);
    const Token& state = args[0];
    // Checked in full here, so the comparison with "on" below can take anything else to mean off.
    if (state.quoted || (state.text != "on" && state.text != "off")) {
        throw ParseError(shown_word(state.text) + " is not an LED state: give on or off");
    }
    bool want_lit = state.text == "on";
    return [want_lit](Runner& runner) {
        // Reads the LEDs as they are at this instant, without running the board; a script that
        // expects a change has to wait for it first.
        board::Leds leds(runner.board().ports());
        bool first = leds.lit(0), second = leds.lit(1);
        if (first == want_lit && second == want_lit) {
            return Outcome::ok();
        }
        // One lit and one dark fails both "on" and "off", and the message then tells which LED is
        // which.
        if (first != second) {
            return Outcome::failed(std::string("expected both LEDs ") + (want_lit ? "lit" : "dark")
                + ": the LED on PB9 is " + (first ? "lit" : "dark") + " and the one on PB10 is "
                + (second ? "lit" : "dark"));
        }
        // Here the LEDs agree with each other but not with the wanted state, so the first one's
        // state describes both.
        return Outcome::failed(std::string("expected both LEDs ") + (want_lit ? "lit" : "dark")
            + ": both are " + (first ? "lit" : "dark"));
    };
}

} // namespace

// Each entry pairs the command word with a parser, which checks the arguments and returns the
// action to be run later.
void register_input_commands(Registry& registry)
{
    registry.add("key", KEY_USAGE, parse_key);
    registry.add("press", PRESS_USAGE, parse_press);
    registry.add("release", RELEASE_USAGE, parse_release);
    registry.add("button", BUTTON_USAGE, parse_button_command);
    registry.add("expect-leds", EXPECT_LEDS_USAGE, parse_expect_leds);
}

} // namespace scenario
