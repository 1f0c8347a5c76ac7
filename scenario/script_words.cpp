// The words of a script line: the line split into tokens (quoted strings with their
// escapes undone), durations, hexadecimal digits and argument counts checked, and a word of
// the user's shown in a message.
#include <cmath>
#include <cstdio>
#include <regex>

#include "board/util/hex_digit.h"
#include "scenario.h"

namespace scenario {

namespace {

// Reads a quoted string starting at line[i] == '"', undoing the C escapes.
std::string quoted(const std::string& line, std::size_t& i)
{
    std::string text;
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
        if (++i >= line.size())
            break;
        switch (line[i]) {
        case 'n': text += '\n'; break;
        case 'r': text += '\r'; break;
        case 't': text += '\t'; break;
        case '\\': text += '\\'; break;
        case '"': text += '"'; break;
        case 'x': {
            int high = i + 1 < line.size() ? board::hex_digit_value(line[i + 1]) : -1;
            int low = i + 2 < line.size() ? board::hex_digit_value(line[i + 2]) : -1;
            if (high < 0 || low < 0)
                throw ParseError("\\x needs two hexadecimal digits");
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
    static const std::regex DURATION("^([0-9]+(\\.[0-9]+)?)(s|ms|us|m|h)?$");
    std::smatch m;
    if (!std::regex_match(text, m, DURATION))
        throw ParseError(shown_word(text) + " is not a duration (for example 1.5s, 200ms, 5, 2m, 1h)");
    double value = std::stod(m[1]);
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

} // namespace scenario
