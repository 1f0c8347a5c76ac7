// Standard input's terminal in raw mode while one of these lives: no line editing and no
// echo by the terminal (the simulator does both), no Ctrl-S/Ctrl-Q flow control; Ctrl-C,
// Ctrl-\ and Ctrl-Z still signal. The terminal's settings come back on every exit: the
// destructor, exit(), and a signal that ends or stops the process (raw mode again after
// it continues).
#pragma once

namespace frontend {

class RawTerminal {
public:
    RawTerminal();
    ~RawTerminal();
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
};

} // namespace frontend
