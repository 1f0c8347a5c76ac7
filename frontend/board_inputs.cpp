/*
 * Turns keyboard keys and pointers into presses and releases on the board. HeldInputs records who
 * holds which input in two maps; after a change, tell_board compares the union of those holds with
 * told_ and sends the differences through set_input, as a script line plus the action it stands
 * for. A release that comes too early stays pending until its entry in tap_ends_, and
 * catch_up_with_taps runs the board in slices that stop there so that release_due can send it.
 */
#include "board_inputs.h"

#include <algorithm>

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

std::string input_name(int input)
{
    return input >= BUTTON_LEFT_INPUT ? (input == BUTTON_LEFT_INPUT ? "left" : "right")
                                      : std::string(1, "0123456789abcdef"[input]);
}

std::string input_line(int input, bool down)
{
    return (down ? "press " : "release ") + input_name(input);
}

void set_input(board::Board& board, int input, bool down)
{
    board.input(input_line(input, down), [&board, input, down] { apply(board, input, down); });
}

void HeldInputs::key(long key_id, int input, bool down)
{
    // A release erases by key_id alone, whatever input it names. A press with an input out of
    // range takes the same path, so it ends an earlier hold by that key.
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

void HeldInputs::tap(int input)
{
    constexpr long TAPPING_KEY = -1; // no key or pointer of the window or the page
    key(TAPPING_KEY, input, true);
    // This release comes at the same virtual time as the press, so still_tapping keeps the bit and
    // the board hears of it only once the tap has ended.
    key(TAPPING_KEY, input, false);
}

std::uint32_t HeldInputs::wanted() const
{
    std::uint32_t wanted = 0;
    for (const auto& held : keys_)
        wanted |= 1u << held.second;
    for (const auto& held : pointers_)
        wanted |= 1u << held.second;
    return wanted;
}

// The inputs told down that nothing holds any more but whose tap has not ended yet.
std::uint32_t HeldInputs::still_tapping(std::uint32_t wanted) const
{
    std::uint32_t tapping = 0;
    for (int input = 0; input < INPUT_COUNT; ++input) {
        std::uint32_t bit = 1u << input;
        if ((told_ & ~wanted & bit) && board_.now() < tap_ends_[input])
            tapping |= bit;
    }
    return tapping;
}

void HeldInputs::tell_board()
{
    std::uint32_t wanted = this->wanted();
    wanted |= still_tapping(wanted);
    const board::Cycles tap = board_.cycles_from_seconds(TAP_SECONDS);
    for (int input = 0; input < INPUT_COUNT; ++input) {
        std::uint32_t bit = 1u << input;
        if ((wanted ^ told_) & bit) {
            bool down = (wanted & bit) != 0;
            // The end is counted from the told press. Holding the input again before then changes
            // no bit, so it does not extend the tap.
            if (down)
                tap_ends_[input] = board_.now() + tap;
            set_input(board_, input, down);
        }
    }
    told_ = wanted;
}

board::Cycles HeldInputs::next_release() const
{
    board::Cycles next = board::NEVER;
    std::uint32_t let_go = told_ & ~wanted();
    for (int input = 0; input < INPUT_COUNT; ++input) {
        if (let_go & (1u << input))
            next = std::min(next, tap_ends_[input]);
    }
    return next;
}

void HeldInputs::release_due()
{
    // At a time equal to a tap's end the strict comparison in still_tapping drops the bit, so
    // next_release moves on and catch_up_with_taps cannot stop at the same tap for ever.
    if (board_.now() >= next_release())
        tell_board();
}

void catch_up_with_taps(Pacer& pacer, HeldInputs& held, board::Cycles limit)
{
    for (;;) {
        board::Cycles release = held.next_release();
        pacer.catch_up(std::min(limit, release));
        if (held.board().now() < release)
            return;
        held.release_due();
    }
}

} // namespace frontend
