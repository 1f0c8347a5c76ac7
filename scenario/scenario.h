// Scenario scripts: one command a line, run against the board in virtual time. The errors
// of a run's input, the words of a line, the registry of commands, the parsing of a script
// and its runner.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board.h"
#include "board/util/input_file.h"

namespace scenario {

// Input the run cannot use: a file it cannot read or write, an image that lacks what a
// command needs. s3cev40-sim exits with the usage status (2) on it.
struct InputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A malformed script line; the message says what is wrong (the runner adds file and line).
struct ParseError : InputError {
    using InputError::InputError;
};

// One argument of a command line: a bare word or a quoted string with C escapes undone.
struct Token {
    std::string text;
    bool quoted = false;
};

// Durations: "1.5s", "200ms", "5" (seconds); in virtual time, from 0 up to 100000 hours.
// parse_seconds checks the form and the range when a script is parsed (ParseError naming
// the word); parse_duration converts to cycles when it runs.
constexpr double MAX_DURATION_SECONDS = 100000.0 * 3600;
constexpr const char* MAX_DURATION_TEXT = "100000h";
double parse_seconds(const std::string& text);
board::Cycles parse_duration(const board::Board& board, const std::string& text);
int parse_hex_digit(const std::string& text); // "0".."f" / "F" -> 0..15
// Decimal digits alone (no sign, space, point or exponent) from `low` to `high`; else a
// ParseError "WHAT must be a number from LOW to HIGH, not 'TEXT'".
long long parse_whole_number(const std::string& text, long long low, long long high, const std::string& what);
// 0x and hexadecimal digits, or decimal digits (an address, a word); nullopt for anything
// else or above 32 bits.
std::optional<std::uint32_t> parse_unsigned32(const std::string& text);

// The usage error of a command, and the check of its number of arguments.
[[noreturn]] void usage_error(const char* usage);
void expect_arguments(const std::vector<Token>& args, std::size_t min, std::size_t max, const char* usage);

// Text as a script writes it between double quotes (\n, \t, \\, \", \xHH), for messages.
std::string escaped(const std::string& text);
// A word of the user's input for a message: escaped, in single quotes, and cut after
// its first 40 bytes so that a huge token does not flood the terminal.
std::string shown_word(const std::string& text);
// The same for a text shown in double quotes.
std::string shown_text(const std::string& text);

// Sends bytes to serial port 0 through Board::input, described as the `uart` line that
// replays it.
void send_uart(board::Board& board, const std::string& bytes);

// What a command's run reports.
struct Outcome {
    enum Kind { OK, FAILED, QUIT } kind = OK;
    std::string message; // why it failed
    static Outcome ok() { return {}; }
    static Outcome failed(std::string why) { return { FAILED, std::move(why) }; }
    static Outcome quit() { return { QUIT, {} }; }
};

class Runner;
using Action = std::function<Outcome(Runner&)>;
// Turns the arguments of a line into its action, or throws ParseError.
using Parser = std::function<Action(const std::vector<Token>& args)>;

class Registry {
public:
    void add(const std::string& name, const std::string& usage, Parser parser);
    const Parser* find(const std::string& name) const;
    std::string usage() const;

private:
    std::map<std::string, std::pair<std::string, Parser>> commands_;
};

// The registries of each group of commands.
void register_core_commands(Registry& registry); // wait, uart, wait-uart, expect-segs, reset, quit
void register_screenshot_commands(Registry& registry); // screenshot
void register_input_commands(Registry& registry); // key, press, release, button, expect-leds
void register_screen_check_commands(Registry& registry); // checks of what the panel shows
void register_memory_commands(Registry& registry); // expect-mem, wait-mem, expect-reg, wait-reg
void register_state_commands(Registry& registry); // save-state, load-state
Registry all_commands();

struct Line {
    int number;
    std::string text;
    Action action;
};
// "FILE:N", the place of a line in messages.
std::string where(const std::string& file, int number);

// The largest script (a recording is one too) a run reads: 16 MB.
constexpr std::size_t MAX_SCRIPT_BYTES = std::size_t { 16 } << 20;
// The whole of a script file of at most MAX_SCRIPT_BYTES, appended to `text`; else why not
// ("is a directory", "is larger than 16 MB", "cannot be read: REASON").
board::InputProblem read_file(const std::string& path, std::string& text);
// The text of the script file --script names (a pipe or FIFO too); throws InputError
// naming it when it is a directory or a device, is too large or cannot be read.
std::string read_script(const std::string& path);
// Parses a whole script first, so a malformed line is found before anything runs.
std::vector<Line> parse_script(const Registry& registry, const std::string& text, const std::string& file);
// One line; false for a blank or comment line. Throws ParseError naming file and line.
bool parse_line(
    const Registry& registry, const std::string& text, const std::string& file, int number, Line& line);
std::vector<Token> tokenize(const std::string& line); // throws ParseError

class Runner {
public:
    Runner(board::Board& board, board::Cycles max_time);

    board::Board& board() { return board_; }
    // How the board is run up to a time (or until `done`): by default at full speed; a
    // host loop paces it to the wall clock and serves the serial port between slices.
    using Advance = std::function<void(board::Cycles until, const std::function<bool()>& done)>;
    void set_advance(Advance advance) { advance_ = std::move(advance); }
    // Runs the board for `duration`, or until `done` returns true. Returns false if the
    // run hit the --max-time limit first.
    bool run_for(board::Cycles duration, const std::function<bool()>& done = {});
    bool run_until_time(board::Cycles when, const std::function<bool()>& done = {});
    board::Cycles max_time() const { return max_time_; }
    // The message of a wait that --max-time ended before its own timeout.
    std::string cut_short(board::Cycles started, const std::string& timeout) const;

    // Everything the firmware has sent on serial port 0, and where the last wait-uart
    // match ended.
    const std::string& uart_output() const { return uart_output_; }
    std::size_t uart_match_end = 0;

    // Runs the lines in order; returns the process exit status (0, or 1 with a message
    // on stderr naming the line). An InputError from a line comes back with the file
    // and line in front of its message.
    int run(const std::vector<Line>& lines, const std::string& file);
    // The message of the failed expectation ("FILE:N: why"), once run returned 1.
    const std::string& failure() const { return failure_; }
    // The number of the line that runs now (0 before the first), for an end inside it.
    int line_number() const { return line_number_; }

private:
    board::Board& board_;
    board::Cycles max_time_;
    Advance advance_;
    std::string uart_output_;
    std::string failure_;
    int line_number_ = 0;
};

} // namespace scenario
