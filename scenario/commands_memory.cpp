// Scenario commands that check the program's state: a value in memory (at an address or a
// symbol of the image, with an offset) and a register of the core, now or within a time.
#include <cstdio>
#include <optional>
#include <string>

#include "scenario.h"

namespace scenario {

namespace {

// Each parser turns a command's words into a check and returns an action that holds it by value,
// so the wording is judged before the action ever runs. What depends on the board is left to the
// action: the symbol lookup, the length of the timeout in cycles, and the reads. The expect
// actions read once and compare; the wait actions hand wait_for a condition and a message builder,
// and it runs the board between tries. Both kinds of check keep read apart from mismatch, so that
// a failure can show the value found beside the one wanted.
constexpr const char* DEFAULT_TIMEOUT = "10s";
constexpr const char* EXPECT_MEM = "expect-mem ADDRESS|SYMBOL[+OFFSET] WIDTH VALUE";
constexpr const char* WAIT_MEM = "wait-mem ADDRESS|SYMBOL[+OFFSET] WIDTH VALUE [timeout DURATION]";
constexpr const char* EXPECT_REG = "expect-reg rN|sp|lr|pc|cpsr VALUE";
constexpr const char* WAIT_REG = "wait-reg rN|sp|lr|pc|cpsr VALUE [timeout DURATION]";

// A value of `width` bytes: unsigned as above, or a negative decimal in two's complement.
std::uint32_t parse_value(const Token& token, int width)
{
    const std::string& text = token.text;
    const bool negative = !text.empty() && text[0] == '-';
    // A quoted token is never a number here, and the minus sign is taken off before parsing, so
    // the range test below works on a plain magnitude.
    const std::optional<std::uint32_t> magnitude
        = token.quoted ? std::nullopt : parse_unsigned32(negative ? text.substr(1) : text);
    // The count of values that fit the width, in 64 bits because width 4 gives 2^32, which a
    // 32-bit type cannot hold.
    const std::uint64_t span = std::uint64_t { 1 } << (8 * width);
    // One byte takes -128 to 255: 128 is span / 2 and passes as a negative, while 256 and -129 are
    // refused.
    if (!magnitude || (negative ? *magnitude > span / 2 : *magnitude >= span))
        throw ParseError(shown_word(text) + " is not a value of " + std::to_string(width)
            + (width == 1 ? " byte" : " bytes") + " (0x..., a decimal number, or a negative one)");
    // With width 1, -1 becomes 256 - 1 = 255, the byte 0xff.
    const std::uint64_t value = negative ? span - *magnitude : *magnitude;
    // The mask matters for -0, where span - 0 is one past the largest value and must become 0.
    return static_cast<std::uint32_t>(value & (span - 1));
}

int parse_width(const Token& token)
{
    // Compared as text, so 04 or 0x4 is refused. The shift in parse_value and the four-byte buffer
    // in MemoryCheck::read rely on the result being 1, 2 or 4.
    if (!token.quoted && (token.text == "1" || token.text == "2" || token.text == "4"))
        return token.text[0] - '0';
    throw ParseError("the width must be 1, 2 or 4 (bytes), not " + shown_word(token.text));
}

// A digit cannot come first, which lets Location::parse tell an address from a symbol by one
// character.
bool symbol_character(char c, bool first)
{
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '.' || c == '$';
    return letter || (!first && c >= '0' && c <= '9');
}

// ADDRESS, or SYMBOL with an optional +OFFSET; the symbol's address is looked up when the
// line runs, in the image the board runs.
struct Location {
    std::string symbol; // empty for an address
    std::uint32_t offset = 0; // the address itself without a symbol

    static Location parse(const Token& token)
    {
        const std::string& text = token.text;
        const auto malformed = [&text] {
            return ParseError(shown_word(text) + " is not an address (0x... or decimal) or SYMBOL[+OFFSET]");
        };
        if (token.quoted || text.empty())
            throw malformed();
        // The first character decides. An address goes to the number parser whole; a +OFFSET is
        // looked for only after a symbol.
        if (!symbol_character(text[0], true)) {
            const std::optional<std::uint32_t> address = parse_unsigned32(text);
            if (!address)
                throw malformed();
            return { {}, *address };
        }
        const std::size_t plus = text.find('+');
        // Without a plus, find gives npos and substr then takes the whole token.
        Location location { text.substr(0, plus), 0 };
        for (char c : location.symbol) {
            if (!symbol_character(c, false))
                throw malformed();
        }
        if (plus != std::string::npos) {
            const std::optional<std::uint32_t> offset = parse_unsigned32(text.substr(plus + 1));
            if (!offset)
                throw malformed();
            location.offset = *offset;
        }
        return location;
    }

    std::uint32_t address(const board::Board& board) const
    {
        // An empty symbol marks a plain address. parse cannot leave it empty by accident, since
        // the symbol branch starts from a valid first character.
        if (symbol.empty())
            return offset;
        const std::optional<std::uint32_t> base = board.symbol(symbol);
        if (!base)
            throw InputError("the firmware image has no symbol " + symbol
                + " (it has no symbol table, or not this one): the memory check needs it");
        // The sum is 32-bit and wraps: a base of 0xfffffffc with offset 8 gives 4.
        return *base + offset;
    }

    // Takes the address already looked up, so that a message needs no second lookup. Symbol buf
    // with offset 4 at 0x1000 reads "buf+4 (0x00001004)".
    std::string shown(std::uint32_t address) const
    {
        char text[32];
        std::snprintf(text, sizeof text, "0x%08x", address);
        if (symbol.empty())
            return text;
        std::string name = symbol;
        if (offset != 0)
            name += "+" + std::to_string(offset);
        return name + " (" + text + ")";
    }
};

std::string hex(std::uint32_t value, int width)
{
    char text[16];
    // Two digits for each byte, with leading zeros: 5 at width 2 is 0x0005.
    std::snprintf(text, sizeof text, "0x%0*x", 2 * width, value);
    return text;
}

struct MemoryCheck {
    Location location;
    int width;
    // Already cut to `width` bytes by parse_value, so it compares directly with what read returns:
    // -1 at width 2 is 0xffff on both sides.
    std::uint32_t value;

    // The bytes at the address, little-endian; InputError when they are not all memory.
    std::uint32_t read(board::Board& board, std::uint32_t address) const
    {
        // Zeroed because only `width` bytes are filled, and the others still enter the sum below.
        std::uint8_t bytes[4] = {};
        if (!board.cpu().read_memory(address, bytes, static_cast<std::size_t>(width)))
            throw InputError("memory at " + location.shown(address) + " (" + std::to_string(width)
                + " bytes) is not in ROM, SDRAM or the internal SRAM");
        // The top byte is cast before its shift: it would otherwise promote to a signed int, which
        // cannot hold 0x80 << 24. Bytes 34 12 at width 2 give 0x1234.
        return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    }
    std::string mismatch(std::uint32_t address, std::uint32_t found) const
    {
        return "memory at " + location.shown(address) + ", " + std::to_string(width)
            + (width == 1 ? " byte" : " bytes") + ": expected " + hex(value, width) + ", reads "
            + hex(found, width);
    }
};

// NAME VALUE, then `rest`; the register's number (16 for CPSR).
struct RegisterCheck {
    // As the script wrote it, so that a message says sp and not r13.
    std::string name;
    int number;
    std::uint32_t value;

    static int parse_register(const Token& token)
    {
        if (!token.quoted) {
            for (int n = 0; n <= 15; ++n) {
                // Matched against the exact spelling, so r07 and R7 are not registers.
                if (token.text == "r" + std::to_string(n))
                    return n;
            }
            // The order carries the numbers: index 0 is r13, and cpsr at index 3 becomes 16, the
            // number read tests for.
            const char* const ALIASES[] = { "sp", "lr", "pc", "cpsr" };
            for (int i = 0; i < 4; ++i) {
                if (token.text == ALIASES[i])
                    return 13 + i;
            }
        }
        throw ParseError(shown_word(token.text) + " is not a register (r0..r15, sp, lr, pc, cpsr)");
    }

    std::uint32_t read(const board::Board& board) const
    {
        return number == 16 ? board.cpsr() : board.reg(number);
    }
    std::string mismatch(std::uint32_t found) const
    {
        return "register " + name + ": expected " + hex(value, 4) + ", holds " + hex(found, 4);
    }
};

// The optional "timeout DURATION" at `args[from]`.
std::string parse_timeout(const std::vector<Token>& args, std::size_t from, const char* usage)
{
    // `from` is the count of arguments before the timeout; nothing after them means the default.
    if (args.size() == from)
        return DEFAULT_TIMEOUT;
    // The size is tested first, so args[from] and args[from + 1] exist when they are read.
    if (args.size() != from + 2 || args[from].quoted || args[from].text != "timeout" || args[from + 1].quoted)
        usage_error(usage);
    // Called for its check alone. The text is what is kept: wait_for converts it with the board at
    // hand and repeats it in its message.
    parse_seconds(args[from + 1].text);
    return args[from + 1].text;
}

// Runs the board until `holds` is true or `timeout` passes; the failure names the wait.
Outcome wait_for(Runner& runner, const std::string& timeout, const std::function<bool()>& holds,
    const std::function<std::string()>& mismatch)
{
    board::Cycles started = runner.board().now();
    bool in_time = runner.run_for(parse_duration(runner.board(), timeout), holds);
    // Asked again rather than taken from run_for, so a condition that is true at the end counts
    // even if the time ran out or the run was cut short.
    if (holds())
        return Outcome::ok();
    // `in_time` tells a full wait from one cut short, not whether the condition was met.
    std::string why = in_time ? "timed out after " + timeout : runner.cut_short(started, timeout);
    return Outcome::failed(why + " waiting: " + mismatch());
}

MemoryCheck parse_memory_check(const std::vector<Token>& args, const char* usage)
{
    // Guards args[0] to args[2] below, so it counts on usage_error not returning.
    if (args.size() < 3)
        usage_error(usage);
    // The width comes first because it sets the range parse_value accepts.
    const int width = parse_width(args[1]);
    return { Location::parse(args[0]), width, parse_value(args[2], width) };
}

Action parse_expect_mem(const std::vector<Token>& args)
{
    expect_arguments(args, 3, 3, EXPECT_MEM);
    const MemoryCheck check = parse_memory_check(args, EXPECT_MEM);
    return [check](Runner& runner) {
        const std::uint32_t address = check.location.address(runner.board());
        const std::uint32_t found = check.read(runner.board(), address);
        return found == check.value ? Outcome::ok() : Outcome::failed(check.mismatch(address, found));
    };
}

Action parse_wait_mem(const std::vector<Token>& args)
{
    // The argument count is checked in two steps: at least three here, then exactly three or five
    // in parse_timeout.
    const MemoryCheck check = parse_memory_check(args, WAIT_MEM);
    const std::string timeout = parse_timeout(args, 3, WAIT_MEM);
    return [check, timeout](Runner& runner) {
        board::Board& board = runner.board();
        const std::uint32_t address = check.location.address(board);
        check.read(board, address); // memory it can read, before it waits
        // The address is looked up once, but each try reads the memory afresh. Both lambdas refer
        // to locals of this action, so they must not be kept after wait_for returns.
        return wait_for(
            runner, timeout, [&] { return check.read(board, address) == check.value; },
            [&] { return check.mismatch(address, check.read(board, address)); });
    };
}

RegisterCheck parse_register_check(const std::vector<Token>& args, const char* usage)
{
    if (args.size() < 2)
        usage_error(usage);
    // Registers are compared as four bytes, so -1 stands for 0xffffffff.
    return { args[0].text, RegisterCheck::parse_register(args[0]), parse_value(args[1], 4) };
}

Action parse_expect_reg(const std::vector<Token>& args)
{
    expect_arguments(args, 2, 2, EXPECT_REG);
    const RegisterCheck check = parse_register_check(args, EXPECT_REG);
    return [check](Runner& runner) {
        const std::uint32_t found = check.read(runner.board());
        return found == check.value ? Outcome::ok() : Outcome::failed(check.mismatch(found));
    };
}

Action parse_wait_reg(const std::vector<Token>& args)
{
    const RegisterCheck check = parse_register_check(args, WAIT_REG);
    const std::string timeout = parse_timeout(args, 2, WAIT_REG);
    return [check, timeout](Runner& runner) {
        const board::Board& board = runner.board();
        return wait_for(
            runner, timeout, [&] { return check.read(board) == check.value; },
            [&] { return check.mismatch(check.read(board)); });
    };
}

} // namespace

void register_memory_commands(Registry& registry)
{
    registry.add("expect-mem", EXPECT_MEM, parse_expect_mem);
    registry.add("wait-mem", WAIT_MEM, parse_wait_mem);
    registry.add("expect-reg", EXPECT_REG, parse_expect_reg);
    registry.add("wait-reg", WAIT_REG, parse_wait_reg);
}

} // namespace scenario
