// The words of a script line: the line split into tokens (quoted strings with their
// escapes undone), durations, whole numbers, hexadecimal digits and argument counts
// checked, and a word of the user's shown in a message. Numbers are read by scanning their
// characters once, so a word of any length is refused or taken in linear time.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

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

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty()
        && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The units a duration may end with, each with its length in seconds; "ms" and "us" before
// "s" and "m", which end them too.
constexpr std::pair<std::string_view, double> DURATION_UNITS[]
    = { { "ms", 1e-3 }, { "us", 1e-6 }, { "s", 1.0 }, { "m", 60.0 }, { "h", 3600.0 } };

// Splits "1.5ms" into its number "1.5" and its unit's seconds; the number is left whole
// when it has no unit.
double split_unit(std::string_view& number)
{
    for (const auto& [unit, seconds] : DURATION_UNITS) {
        if (number.size() > unit.size() && number.substr(number.size() - unit.size()) == unit) {
            number.remove_suffix(unit.size());
            return seconds;
        }
    }
    return 1.0;
}

// Digits, optionally a point and more digits.
bool is_decimal(std::string_view number)
{
    const std::size_t point = number.find('.');
    if (point == std::string_view::npos)
        return all_digits(number);
    return all_digits(number.substr(0, point)) && all_digits(number.substr(point + 1));
}

// Whether the whole part, without its leading zeros, has more digits than the longest
// duration in microseconds: such a number is out of range whatever its unit, and strtod is
// not asked.
bool whole_part_too_long(std::string_view number)
{
    std::string_view whole = number.substr(0, number.find('.'));
    const std::size_t first = whole.find_first_not_of('0');
    const std::size_t digits = first == std::string_view::npos ? 0 : whole.size() - first;
    constexpr std::size_t LONGEST = 15; // MAX_DURATION_SECONDS in microseconds has fifteen
    static_assert(MAX_DURATION_SECONDS * 1e6 >= 1e14 && MAX_DURATION_SECONDS * 1e6 < 1e15);
    return digits > LONGEST;
}

[[noreturn]] void not_a_duration(const std::string& text)
{
    throw ParseError(shown_word(text) + " is not a duration (for example 1.5s, 200ms, 5, 2m, 1h)");
}

[[noreturn]] void too_long_a_duration(const std::string& text)
{
    throw ParseError(shown_word(text) + " is longer than the longest duration, " + MAX_DURATION_TEXT);
}

} // namespace

// Digits with an optional fraction and unit: 1.5s, 200ms, 5 (no sign, exponent or hex).
// The number is converted by strtod, as it always was, so every duration gives the same
// seconds to the last bit.
double parse_seconds(const std::string& text)
{
    std::string_view number = text;
    const double scale = split_unit(number);
    if (!is_decimal(number))
        not_a_duration(text);
    if (whole_part_too_long(number))
        too_long_a_duration(text);
    // A fraction too small for a double comes back as 0 or a denormal, which is what it is.
    const double value = std::strtod(std::string(number).c_str(), nullptr) * scale;
    if (!(value <= MAX_DURATION_SECONDS))
        too_long_a_duration(text);
    return value;
}

namespace {

// Decimal digits alone, converted without overflow.
bool read_whole_number(const std::string& text, long long& value)
{
    if (!all_digits(text))
        return false;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    return error == std::errc() && stop == end;
}

} // namespace

long long parse_whole_number(const std::string& text, long long low, long long high, const std::string& what)
{
    long long value = 0;
    if (!read_whole_number(text, value) || value < low || value > high) {
        throw ParseError(what + " must be a number from " + std::to_string(low) + " to "
            + std::to_string(high) + ", not " + shown_word(text));
    }
    return value;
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

std::optional<std::uint32_t> parse_unsigned32(const std::string& text)
{
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    if (digits.empty() || digits.size() > 10)
        return std::nullopt;
    std::uint64_t value = 0;
    for (char c : digits) {
        const int digit = hex ? board::hex_digit_value(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit < 0)
            return std::nullopt;
        value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
    }
    if (value > 0xffffffffu)
        return std::nullopt;
    return static_cast<std::uint32_t>(value);
}

} // namespace scenario
