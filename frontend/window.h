// The desktop window: the panel scaled up, the keypad, the push buttons, the LEDs and the
// seven-segment digit, with virtual time paced to the wall clock.
#pragma once

#include <functional>

#include "board_window.h"

#include "board/board.h"

namespace frontend {

struct WindowOptions {
    int scale = 2; // whole-number zoom of the 320x240 panel
    board::Cycles max_time = board::NEVER;
    // Called once the window is open (a debugger keeps it drawing while halted).
    std::function<void(BoardWindow&)> opened;
};

// Runs the board in a window until the window is closed or max_time is reached; `poll` is
// called between slices (the terminal feeding serial port 0). Returns the exit status.
int run_window(board::Board& board, const WindowOptions& options, const std::function<void()>& poll);

} // namespace frontend
