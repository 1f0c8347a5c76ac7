// What a person holds on the board, shared by the window and the web page: the keyboard
// keys that hold keypad keys and push buttons, and the set of inputs held by keys and
// pointers (mouse, touches), told to the board through Board::input. A tap shorter than
// the firmware can see is held for TAP_SECONDS of virtual time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "board/board.h"
#include "pacer.h"

namespace frontend {

// Inputs by number: keypad keys by scancode 0..15, then the left and right push buttons.
constexpr int BUTTON_LEFT_INPUT = 16, BUTTON_RIGHT_INPUT = 17, INPUT_COUNT = 18;

// The input a keyboard key holds, by the key's name as a browser gives it: "0"-"9" and
// "a"-"f" (either case) hold the keypad key of that scancode, "ArrowLeft" and "ArrowRight"
// the push buttons; -1 for a key that holds nothing.
int input_of_key(const std::string& key);

// An input's name in a script: "0"-"f" for a keypad key, "left" or "right" for a push button.
std::string input_name(int input);
// The scenario line that replays the press or release of an input: "press 7",
// "release left".
std::string input_line(int input, bool down);
// Presses or releases an input through Board::input, described by its input_line.
void set_input(board::Board& board, int input, bool down);

// The shortest hold the board is told of: long enough for the firmware's debounce and
// keypad scan, so that a quick tap (a key pressed and released at once) counts.
constexpr double TAP_SECONDS = 0.120;

// Every key and pointer that holds an input. An input is held while any of them holds
// it, and at least TAP_SECONDS of virtual time from when the board was told it went down;
// the board hears of each change, several at once if need be, described as the scenario
// line that replays it (so a session can be recorded where each change took effect).
class HeldInputs {
public:
    explicit HeldInputs(board::Board& board)
        : board_(board)
    {
    }

    // A keyboard key (any number naming it) goes down or up holding `input`.
    void key(long key_id, int input, bool down);
    // A pointer (mouse or touch) now holds `input`, or nothing when it is -1.
    void pointer(int pointer_id, int input);
    // Key releases no longer arrive (the window or page lost the focus).
    void let_go_of_keys();
    void let_go_of_everything();
    // Presses `input` and lets go of it as soon as a tap may end.
    void tap(int input);
    // The inputs the board has been told are held, one bit each.
    std::uint32_t held() const { return told_; }
    board::Board& board() const { return board_; }

    // When the next tap that nothing holds any longer is due to end (board::NEVER: none).
    board::Cycles next_release() const;
    // Lets go of the taps whose time has come; called between slices of the run.
    void release_due();

private:
    void tell_board();
    std::uint32_t wanted() const;
    std::uint32_t still_tapping(std::uint32_t wanted) const;

    board::Board& board_;
    std::map<long, int> keys_;
    std::map<int, int> pointers_;
    std::uint32_t told_ = 0;
    std::array<board::Cycles, INPUT_COUNT> tap_ends_ {}; // for each input told down
};

// Runs the board up to the wall clock through `pacer` (at most to `limit`), stopping at
// each tap's end to let go of it there, so that the hold lasts exactly TAP_SECONDS.
void catch_up_with_taps(Pacer& pacer, HeldInputs& held, board::Cycles limit);

} // namespace frontend
