/*
 * Turns script text into actions and runs them on the board one after another. A line is split
 * into tokens, its first word picks a parser from the registry, and that parser turns the
 * remaining tokens into an action, all before the first action runs. Parse errors gain their file
 * and line on the way out, as do input errors thrown while a line runs. The runner holds every
 * wait to the time limit and gathers the serial output that later lines can examine.
 */
#include "scenario.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "board/util/hex_digit.h"

namespace scenario {

void Registry::add(const std::string& name, const std::string& usage, Parser parser)
{
    // A name added twice keeps only the later usage text and parser.
    commands_[name] = { usage, std::move(parser) };
}

const Parser* Registry::find(const std::string& name) const
{
    auto it = commands_.find(name);
    // The pointer leads into the map, so it must not outlive the registry. Adding other names
    // leaves it valid, since map entries do not move.
    return it == commands_.end() ? nullptr : &it->second.second;
}

std::string Registry::usage() const
{
    std::string text;
    // The map is sorted, so the help lists commands by name and not in the order they were
    // registered.
    for (const auto& [name, entry] : commands_) {
        text += "  " + entry.first + "\n";
    }
    return text;
}

Registry all_commands()
{
    Registry registry;
    register_core_commands(registry);
    register_lcd_commands(registry);
    register_input_commands(registry);
    register_screen_commands(registry);
    return registry;
}

namespace {

// Reads a quoted string starting at line[i] == '"', undoing the C escapes.
std::string quoted(const std::string& line, std::size_t& i)
{
    std::string text;
    // The index is the caller's: it enters on the opening quote and leaves just past the closing
    // one, where tokenize goes on.
    for (++i; i < line.size(); ++i) {
        char c = line[i];
        if (c == '"') {
            ++i;
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        // A backslash as the last character has nothing to escape and ends in the unterminated
        // string error.
        if (++i >= line.size())
            break;
        switch (line[i]) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'x': {
            // The bounds are checked before each digit is read, so a line that ends in "\x4" is
            // refused and not read past its end.
            int high = i + 1 < line.size() ? board::hex_digit_value(line[i + 1]) : -1;
            int low = i + 2 < line.size() ? board::hex_digit_value(line[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw ParseError("\\x needs two hexadecimal digits");
            // For "\x41" this is 4 * 16 + 1 = 65, the letter A. The index still stands on the x,
            // so it skips two digits and the loop steps over the last one.
            text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        default: throw ParseError(std::string("unknown escape \\") + line[i]);
        }
    }
    throw ParseError("unterminated string");
}

} // namespace

std::vector<Token> tokenize(const std::string& line)
{
    std::vector<Token> tokens;
    std::size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
        } else if (c == '#') {
            break;
        } else if (c == '"') {
            tokens.push_back({ quoted(line, i), true });
        } else {
            std::size_t start = i;
            // A quote ends a bare word, so ab"c d" makes two tokens. A # does not end it: a#b is
            // one word, and a comment starts only where a new token could.
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '"')
                ++i;
            tokens.push_back({ line.substr(start, i - start), false });
        }
    }
    return tokens;
}

// Digits with an optional fraction and unit: 1.5s, 200ms, 5 (no sign, exponent or hex).
double parse_seconds(const std::string& text)
{
    // The pattern is compiled once, on the first call, and kept for later ones.
    static const std::regex DURATION("^([0-9]+(\\.[0-9]+)?)(s|ms|us|m|h)?$");
    std::smatch m;
    if (!std::regex_match(text, m, DURATION))
        throw ParseError(shown_word(text) + " is not a duration (for example 1.5s, 200ms, 5, 2m, 1h)");
    double value = std::stod(m[1]);
    // Without a unit the third group is empty and the number counts as seconds. "200ms" gives 200
    // * 0.001 = 0.2 and "1.5m" gives 1.5 * 60 = 90.
    double scale = m[3] == "ms" ? 1e-3
        : m[3] == "us"          ? 1e-6
        : m[3] == "m"           ? 60.0
        : m[3] == "h"           ? 3600.0
                                : 1.0;
    if (!std::isfinite(value))
        throw ParseError(shown_word(text) + " is not a duration (for example 1.5s, 200ms, 5, 2m, 1h)");
    return value * scale;
}

board::Cycles parse_duration(const board::Board& board, const std::string& text)
{
    return board.cycles_from_seconds(parse_seconds(text));
}

int parse_hex_digit(const std::string& text)
{
    // The size is tested first, so an empty text is never indexed and "1F" is refused instead of
    // being read as 1.
    int value = text.size() == 1 ? board::hex_digit_value(text[0]) : -1;
    if (value < 0)
        throw ParseError(shown_word(text) + " is not a hexadecimal digit 0..F");
    return value;
}

void usage_error(const char* usage)
{
    throw ParseError(std::string("usage: ") + usage);
}

void expect_arguments(const std::vector<Token>& args, std::size_t min, std::size_t max, const char* usage)
{
    if (args.size() < min || args.size() > max)
        usage_error(usage);
}

std::string escaped(const std::string& text)
{
    std::string out;
    // Unsigned, because a byte such as 0xE9 held in a signed char would be negative and print as
    // more than two hexadecimal digits.
    for (unsigned char c : text) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c >= 0x20 && c < 0x7f)
            out += static_cast<char>(c);
        else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        }
    }
    return out;
}

namespace {
constexpr std::size_t LONGEST_QUOTED = 40;

std::string cut(const std::string& text)
{
    // The text is cut before it is escaped, so an escape is never split. The result can thus
    // exceed 40 characters: 40 newlines show as 80 characters.
    return text.size() > LONGEST_QUOTED ? escaped(text.substr(0, LONGEST_QUOTED)) + "..." : escaped(text);
}
} // namespace

std::string shown_word(const std::string& text)
{
    return "'" + cut(text) + "'";
}

std::string shown_text(const std::string& text)
{
    return "\"" + cut(text) + "\"";
}

void send_uart(board::Board& board, const std::string& bytes)
{
    // The escapes written here are all ones that quoted() undoes, so the described line sends the
    // same bytes when it is replayed.
    board.input("uart \"" + escaped(bytes) + "\"", [&] { board.uart0().send_to_board(bytes); });
}

std::string where(const std::string& file, int number)
{
    return file + ":" + std::to_string(number);
}

bool parse_line(
    const Registry& registry, const std::string& text, const std::string& file, int number, Line& line)
{
    try {
        std::vector<Token> tokens = tokenize(text);
        if (tokens.empty())
            return false;
        if (tokens[0].quoted)
            throw ParseError("a line starts with a command name");
        const Parser* parser = registry.find(tokens[0].text);
        if (!parser)
            throw ParseError("unknown command " + shown_word(tokens[0].text));
        std::vector<Token> args(tokens.begin() + 1, tokens.end());
        // The parser runs before the assignment takes place, so a line that fails to parse leaves
        // the caller's object as it was.
        line = { number, text, (*parser)(args) };
        return true;
    } catch (const ParseError& e) {
        // Only a ParseError gets the place put in front; other exceptions pass through unchanged.
        throw ParseError(where(file, number) + ": " + e.what());
    }
}

bool read_file(const std::string& path, std::string& text)
{
    // Cleared so that a failure does not get reported with the reason of some earlier call;
    // read_script reads errno afterwards.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::ostringstream whole;
    whole << in.rdbuf();
    // Only the input stream is checked. Copying an empty file sets the fail bit of the output
    // stream, yet an empty file is a valid one that appends nothing.
    if (in.bad())
        return false;
    text += whole.str();
    return true;
}

std::string read_script(const std::string& path)
{
    std::error_code ignored;
    // The error code form does not throw. A path that does not exist counts as no directory here
    // and fails in read_file, which supplies the reason.
    if (std::filesystem::is_directory(path, ignored))
        throw InputError("--script: " + path + ": is a directory, not a script");
    std::string text;
    if (!read_file(path, text)) {
        throw InputError("--script: " + path + ": cannot be read"
            + (errno != 0 ? std::string(": ") + std::strerror(errno) : ""));
    }
    return text;
}

std::vector<Line> parse_script(const Registry& registry, const std::string& text, const std::string& file)
{
    std::vector<Line> lines;
    std::istringstream in(text);
    std::string text_line;
    int number = 0;
    while (std::getline(in, text_line)) {
        Line line;
        // The number goes up for blank and comment lines too, so messages match the lines an
        // editor shows, although such lines are not stored.
        if (parse_line(registry, text_line, file, ++number, line))
            lines.push_back(std::move(line));
    }
    return lines;
}

void print_run_summary(const board::Board& board, std::chrono::steady_clock::time_point start)
{
    // The steady clock is not moved by changes to the system time, so the wall time cannot come
    // out negative.
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "virtual %.3f s, wall %.3f s, %llu instructions\n",
        board.seconds_from_cycles(board.now()), wall, static_cast<unsigned long long>(board.instructions()));
}

Runner::Runner(board::Board& board, board::Cycles max_time)
    : board_(board)
    , max_time_(max_time)
{
    board_.uart0().add_sink(
        [this](std::uint8_t byte, board::Cycles) { uart_output_ += static_cast<char>(byte); });
}

bool Runner::run_until_time(board::Cycles when, const std::function<bool()>& done)
{
    // The time limit is applied here, below run_for, so both kinds of wait obey it, with or
    // without a host loop.
    board::Cycles target = std::min(when, max_time_);
    if (advance_)
        advance_(target, done);
    else
        board_.run_until(target, done);
    if (done && done())
        return true;
    return board_.now() >= when;
}

std::string Runner::cut_short(board::Cycles started, const std::string& timeout) const
{
    char text[160];
    // A text that does not fit the buffer is cut at its end, never written past it.
    std::snprintf(text, sizeof text, "--max-time (virtual %.3f s) reached after %.3f s of the %s timeout",
        board_.seconds_from_cycles(max_time_), board_.seconds_from_cycles(board_.now() - started),
        timeout.c_str());
    return text;
}

bool Runner::run_for(board::Cycles duration, const std::function<bool()>& done)
{
    // The duration counts from the board's time at the call, so successive waits add up.
    return run_until_time(board_.now() + duration, done);
}

int Runner::run(const std::vector<Line>& lines, const std::string& file)
{
    for (const Line& line : lines) {
        Outcome outcome;
        try {
            // Lines share the runner, so what one leaves behind, such as the position of the last
            // serial match, is there for the next.
            outcome = line.action(*this);
        } catch (const InputError& e) {
            throw InputError(where(file, line.number) + ": " + e.what());
        }
        if (outcome.kind == Outcome::QUIT)
            return 0;
        if (outcome.kind == Outcome::FAILED) {
            std::fprintf(stderr, "%s: %s\n", where(file, line.number).c_str(), outcome.message.c_str());
            return 1;
        }
    }
    return 0;
}

} // namespace scenario
