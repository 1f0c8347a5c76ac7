// What a front end shows of the board besides the panel's pixels, as one value that tells
// whether anything must be drawn again.
#pragma once

#include <cstdint>

#include "board/board.h"

namespace frontend {

struct BoardView {
    std::uint64_t panel_version = 0;
    std::uint16_t keys = 0; // keypad keys down, bit n for scancode n
    std::uint8_t buttons = 0; // bit 0 left, bit 1 right
    std::uint8_t leds = 0; // bit 0 LED1, bit 1 LED2
    std::uint8_t segments = 0; // lit Segs::Segment bits
    bool operator==(const BoardView& other) const;
    bool operator!=(const BoardView& other) const { return !(*this == other); }
};

BoardView view_of(board::Board& board);

} // namespace frontend
