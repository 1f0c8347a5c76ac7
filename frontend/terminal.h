// Serial port 0 on this process's terminal: what the firmware sends goes to standard
// output, what arrives on standard input goes to the firmware.
#pragma once

#include "board/board.h"

namespace frontend {

class Terminal {
public:
    explicit Terminal(board::Board& board);
    ~Terminal();
    // Feeds whatever standard input has ready, without blocking.
    void poll();
    bool input_closed() const { return closed_; }

private:
    board::Board& board_;
    bool closed_ = false;
};

} // namespace frontend
