// Serial port 0 on the terminal the simulator runs in, with the terminal in raw mode: the
// line typed is echoed and edited here (as a cooked terminal line: Backspace, Ctrl-U) and
// goes to the firmware at Enter, ended by a line feed; Ctrl-A and a key act on the board.
#pragma once

#include <functional>
#include <string>

namespace frontend {

// What the escape keys do; one left empty does nothing. The run sets them once it knows
// what it runs in (the window or headless).
struct TerminalCommands {
    std::function<void(int input)> tap; // a keypad key (0..15) or a push button, as a tap
    std::function<void()> screenshot, pause, reset, quit;
};

// The escape key: Ctrl-A, as picocom and QEMU's console use it.
constexpr char ESCAPE_KEY = '\x01';

// The keys after Ctrl-A, one line each, for Ctrl-A h.
std::string terminal_help();

class TerminalLine {
public:
    explicit TerminalLine(const TerminalCommands& commands)
        : commands_(commands)
    {
    }

    // Takes what was typed; returns the lines finished by it (each ended by "\n"), for the
    // firmware, and appends to `echo` what the terminal should show.
    std::string feed(const std::string& typed, std::string& echo);

private:
    void escaped(char key, std::string& echo);
    void erase_character(std::string& echo);
    void add(char byte, std::string& echo);

    const TerminalCommands& commands_;
    std::string line_;
    bool after_escape_ = false;
};

} // namespace frontend
