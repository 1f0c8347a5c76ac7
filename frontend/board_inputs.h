// What a person holds on the board, shared by the window and the web page: the keyboard
// keys that hold keypad keys and push buttons, and the set of inputs held by keys and
// pointers (mouse, touches), told to the board through Board::input.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "board/board.h"

namespace frontend {

// Inputs by number: keypad keys by scancode 0..15, then the left and right push buttons.
constexpr int BUTTON_LEFT_INPUT = 16, BUTTON_RIGHT_INPUT = 17, INPUT_COUNT = 18;

// The input a keyboard key holds, by the key's name as a browser gives it: "0"-"9" and
// "a"-"f" (either case) hold the keypad key of that scancode, "ArrowLeft" and "ArrowRight"
// the push buttons; -1 for a key that holds nothing.
int input_of_key(const std::string& key);

// The scenario line that replays the press or release of an input: "press 7",
// "release left".
std::string input_line(int input, bool down);
// Presses or releases an input through Board::input, described by its input_line.
void set_input(board::Board& board, int input, bool down);

// Every key and pointer that holds an input. An input is held while any of them holds
// it; the board hears of each change, several at once if need be, described as the
// scenario line that replays it (so a session can be recorded).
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
    // The inputs the board has been told are held, one bit each.
    std::uint32_t held() const { return told_; }

private:
    void tell_board();

    board::Board& board_;
    std::map<long, int> keys_;
    std::map<int, int> pointers_;
    std::uint32_t told_ = 0;
};

} // namespace frontend
