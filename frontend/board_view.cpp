/*
 * Condenses the board's visible state into a small value that can be compared cheaply. The panel
 * is represented by its version number instead of its pixels, so equality never has to read the
 * picture.
 */
#include "board_view.h"

#include "board/devices/leds.h"

namespace frontend {

bool BoardView::operator==(const BoardView& other) const
{
    return panel_version == other.panel_version && keys == other.keys && buttons == other.buttons
        && leds == other.leds && segments == other.segments;
}

BoardView view_of(board::Board& board)
{
    BoardView view;
    view.panel_version = board.lcd().panel_version();
    // Keys 5 and 10 down together give 0x0420.
    for (int k = 0; k < 16; ++k) {
        if (board.keypad().is_down(k))
            view.keys |= static_cast<std::uint16_t>(1u << k);
    }
    using Button = board::PushButtons::Button;
    view.buttons = static_cast<std::uint8_t>((board.push_buttons().is_down(Button::LEFT) ? 1 : 0)
        | (board.push_buttons().is_down(Button::RIGHT) ? 2 : 0));
    // The LED states are read through the board's ports, with index 0 going to bit 0.
    board::Leds leds(board.ports());
    view.leds = static_cast<std::uint8_t>((leds.lit(0) ? 1 : 0) | (leds.lit(1) ? 2 : 0));
    view.segments = board.segs().lit();
    return view;
}

} // namespace frontend
