#include "board_inputs.h"

#include "board/util/hex_digit.h"

namespace frontend {

namespace {

board::PushButtons::Button button_of(int input)
{
    return input == BUTTON_LEFT_INPUT ? board::PushButtons::Button::LEFT : board::PushButtons::Button::RIGHT;
}

void apply(board::Board& board, int input, bool down)
{
    if (input >= BUTTON_LEFT_INPUT) {
        if (down)
            board.push_buttons().press(button_of(input));
        else
            board.push_buttons().release(button_of(input));
    } else if (down) {
        board.keypad().press(input);
    } else {
        board.keypad().release(input);
    }
}

} // namespace

int input_of_key(const std::string& key)
{
    if (key.size() == 1)
        return board::hex_digit_value(key[0]);
    if (key == "ArrowLeft")
        return BUTTON_LEFT_INPUT;
    if (key == "ArrowRight")
        return BUTTON_RIGHT_INPUT;
    return -1;
}

std::string input_line(int input, bool down)
{
    std::string what = input >= BUTTON_LEFT_INPUT ? (input == BUTTON_LEFT_INPUT ? "left" : "right")
                                                  : std::string(1, "0123456789abcdef"[input]);
    return (down ? "press " : "release ") + what;
}

void set_input(board::Board& board, int input, bool down)
{
    board.input(input_line(input, down), [&] { apply(board, input, down); });
}

void HeldInputs::key(long key_id, int input, bool down)
{
    if (down && input >= 0 && input < INPUT_COUNT)
        keys_[key_id] = input;
    else
        keys_.erase(key_id);
    tell_board();
}

void HeldInputs::pointer(int pointer_id, int input)
{
    if (input >= 0 && input < INPUT_COUNT)
        pointers_[pointer_id] = input;
    else
        pointers_.erase(pointer_id);
    tell_board();
}

void HeldInputs::let_go_of_keys()
{
    keys_.clear();
    tell_board();
}

void HeldInputs::let_go_of_everything()
{
    keys_.clear();
    pointers_.clear();
    tell_board();
}

void HeldInputs::tell_board()
{
    std::uint32_t wanted = 0;
    for (const auto& held : keys_)
        wanted |= 1u << held.second;
    for (const auto& held : pointers_)
        wanted |= 1u << held.second;
    for (int input = 0; input < INPUT_COUNT; ++input) {
        std::uint32_t bit = 1u << input;
        if ((wanted ^ told_) & bit) {
            set_input(board_, input, (wanted & bit) != 0);
        }
    }
    told_ = wanted;
}

} // namespace frontend
