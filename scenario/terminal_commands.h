// The Ctrl-A keys of the terminal on serial port 0 in a headless run: taps (let go of
// between slices once a tap's time has passed), the panel's picture, pause, reset, and
// quit as Ctrl-C quits.
#pragma once

#include "board/board.h"
#include "frontend/board_inputs.h"
#include "frontend/terminal_line.h"
#include "host_loop.h"

namespace scenario {

class HeadlessTerminal {
public:
    // Sets `commands` to act on `board` through `loop` until this is destroyed.
    HeadlessTerminal(board::Board& board, HostLoop& loop, frontend::TerminalCommands& commands);
    ~HeadlessTerminal();
    HeadlessTerminal(const HeadlessTerminal&) = delete;
    HeadlessTerminal& operator=(const HeadlessTerminal&) = delete;

private:
    void save_screenshot();

    board::Board& board_;
    frontend::TerminalCommands& commands_;
    frontend::HeldInputs held_;
};

} // namespace scenario
