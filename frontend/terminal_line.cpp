// The terminal's line editing and its Ctrl-A keys.
#include "terminal_line.h"

#include "board/util/hex_digit.h"
#include "board_inputs.h"

namespace frontend {

namespace {

constexpr char BACKSPACE = '\x08', DELETE = '\x7f', KILL_LINE = '\x15'; // Ctrl-H, DEL, Ctrl-U

// Takes an unsigned char because a plain char may be signed: a byte such as 0xc3 would then be
// negative and pass the test for below 0x20. Callers cast for the same reason.
bool is_control(unsigned char byte)
{
    return byte < 0x20 || byte == 0x7f;
}

// Looks at the top two bits only. In "é", sent as 0xc3 0xa9, the second byte gives 0x80 and
// matches, while the first gives 0xc0 and does not.
bool is_continuation(unsigned char byte)
{
    return (byte & 0xc0) == 0x80; // of a UTF-8 sequence
}

// Calling an empty std::function throws std::bad_function_call, so a command left unset is skipped
// here.
void call(const std::function<void()>& command)
{
    if (command)
        command();
}

} // namespace

std::string terminal_help()
{
    return "Ctrl-A then:\n"
           "  0-9 a-f  tap that keypad key\n"
           "  l r      tap the left / right push button\n"
           "  s        save the screen as the next free s3cev40-NNNN.png\n"
           "  p        pause / resume the board\n"
           "  z        reset the board\n"
           "  q x      quit\n"
           "  h        this list\n"
           "  Ctrl-A   type a Ctrl-A\n";
}

// The unfinished line and a pending Ctrl-A are kept between calls, so a key still counts as
// escaped when it arrives in a later read than its Ctrl-A.
std::string TerminalLine::feed(const std::string& typed, std::string& echo)
{
    std::string lines;
    for (char byte : typed) {
        if (after_escape_) {
            // Cleared before the key is looked at, so one Ctrl-A covers one key. A second Ctrl-A
            // falls through to add() and becomes a plain 0x01 in the line.
            after_escape_ = false;
            if (byte != ESCAPE_KEY) {
                escaped(byte, echo);
                continue;
            }
            add(byte, echo);
        } else if (byte == ESCAPE_KEY) {
            after_escape_ = true;
        } else if (byte == '\n' || byte == '\r') {
            echo += '\n'; // the terminal's output settings start the next line at the left
            // CR and LF each finish a line, so "ab\r\n" yields "ab\n" and then an empty line,
            // "\n".
            lines += line_ + '\n';
            line_.clear();
        } else if (byte == BACKSPACE || byte == DELETE) {
            erase_character(echo);
        } else if (byte == KILL_LINE) {
            while (!line_.empty())
                erase_character(echo);
        } else {
            add(byte, echo);
        }
    }
    return lines;
}

void TerminalLine::escaped(char key, std::string& echo)
{
    // Hexadecimal digits are tested first: a command letter between a and f would never be reached
    // below.
    const int digit = board::hex_digit_value(key);
    auto tap = [this](int input) {
        if (commands_.tap)
            commands_.tap(input);
    };
    if (digit >= 0)
        tap(digit);
    else if (key == 'l')
        tap(BUTTON_LEFT_INPUT);
    else if (key == 'r')
        tap(BUTTON_RIGHT_INPUT);
    else if (key == 's')
        call(commands_.screenshot);
    else if (key == 'p')
        call(commands_.pause);
    else if (key == 'z')
        call(commands_.reset);
    else if (key == 'q' || key == 'x')
        call(commands_.quit);
    else // h, or a key that does nothing: the list, then the line typed so far
        echo += "\n" + terminal_help() + line_;
}

void TerminalLine::add(char byte, std::string& echo)
{
    line_ += byte;
    // Flipping bit 0x40 gives the caret letter: a tab, 0x09, becomes 0x49 and shows as ^I. It
    // takes two columns, which erase_character must undo.
    if (is_control(static_cast<unsigned char>(byte)))
        echo += std::string("^") + static_cast<char>(byte ^ 0x40); // as a cooked line shows it
    else
        echo += byte;
}

// Removes one whole character: its UTF-8 continuation bytes first, then the byte that leads them.
// Each "\b \b" steps back, blanks a column and steps back again.
void TerminalLine::erase_character(std::string& echo)
{
    while (!line_.empty() && is_continuation(static_cast<unsigned char>(line_.back())))
        line_.pop_back();
    // Reached with an empty line when there was nothing to erase or only continuation bytes;
    // back() below needs at least one byte.
    if (line_.empty())
        return;
    const bool shown_as_two = is_control(static_cast<unsigned char>(line_.back()));
    line_.pop_back();
    echo += shown_as_two ? "\b \b\b \b" : "\b \b";
}

} // namespace frontend
