// Scenario commands that check what the panel shows: text read back cell by cell against
// the firmware's own font, and single pixels.
#include <cmath>
#include <cstdio>
#include <string>

#include "scenario.h"
#include "screen_reader.h"

namespace scenario {

namespace {

// Arguments are parsed into plain values that the returned action holds by copy, so the action
// depends on no board until it runs. A text comparison gives a message that is empty on a match,
// and the commands use it both as the test and as the reason for a failure. One text command
// compares once; the waiting one runs the board and compares again when the panel's version has
// changed. The pixel command reads one grey level straight from the panel.
constexpr double DEFAULT_WAIT_S = 10.0;

int parse_int(const Token& token, int low, int high, const char* what)
{
    if (token.quoted) {
        throw ParseError(std::string(what) + " must be a number from " + std::to_string(low) + " to "
            + std::to_string(high) + ", not " + shown_word(token.text));
    }
    return static_cast<int>(parse_whole_number(token.text, low, high, what));
}

// A duration argument, checked when the script is read.
double parse_seconds(const Token& token)
{
    if (token.quoted)
        throw ParseError(shown_word(token.text) + " is not a duration (for example 1.5s, 200ms, 5)");
    // The qualifier reaches the function of the enclosing namespace, which the one defined here
    // hides.
    return scenario::parse_seconds(token.text);
}

struct TextCheck {
    int x, y, scale;
    std::string text;
    // Exclusive: with 20, column 19 is the last that counts. The default clips nothing.
    int clip_x = SCREEN_WIDTH; // only pixels left of it count (a later cell overlaps)

    // Empty when the panel shows the text.
    std::string mismatch(board::Board& board) const
    {
        // Levels and font are taken from the board at each call, so a repeated check sees the
        // current panel.
        const ScreenLevels& levels = panel(board);
        Font font = firmware_font(board);
        return ScreenReader(levels, font).mismatch(x, y, scale, text, clip_x);
    }
};

// X Y "TEXT" [x2] [upto X], followed by whatever the command takes after it (returned in
// `rest`).
TextCheck parse_text_check(const std::vector<Token>& args, const char* usage, std::vector<Token>& rest)
{
    // The text must be quoted and the words after it must not be, which keeps a text such as "x2"
    // apart from the option x2.
    if (args.size() < 3 || !args[2].quoted)
        usage_error(usage);
    TextCheck check { parse_int(args[0], 0, SCREEN_WIDTH - 1, "X"),
        parse_int(args[1], 0, SCREEN_HEIGHT - 1, "Y"), 1, args[2].text };
    std::size_t next = 3;
    // The options have a fixed order: an x2 written after upto stays in `rest`, where the callers
    // refuse it.
    if (next < args.size() && !args[next].quoted && args[next].text == "x2") {
        check.scale = 2;
        ++next;
    }
    // An upto without a number is not consumed here either, and ends as a usage error in the
    // caller.
    if (next + 1 < args.size() && !args[next].quoted && args[next].text == "upto") {
        // Starting at x + 1 leaves at least one column to compare.
        check.clip_x = parse_int(args[next + 1], check.x + 1, SCREEN_WIDTH, "upto");
        next += 2;
    }
    const std::size_t cell = std::size_t { GLYPH_COLUMNS } * static_cast<std::size_t>(check.scale);
    // The division drops a partial cell at the edge. At x2 a cell is 16 columns wide, so 40
    // columns to the edge hold two characters, not two and a half.
    const std::size_t cells_to_the_edge = static_cast<std::size_t>(SCREEN_WIDTH - check.x) / cell;
    // The whole text must fit, even the part that upto leaves out of the comparison.
    if (check.text.empty() || check.text.size() > cells_to_the_edge
        || check.y + GLYPH_ROWS * check.scale > SCREEN_HEIGHT) {
        throw ParseError("the text must be non-empty and fit on the screen");
    }
    rest.assign(args.begin() + static_cast<long>(next), args.end());
    return check;
}

Action expect_text(const std::vector<Token>& args)
{
    std::vector<Token> rest;
    const char* usage = "expect-text X Y \"TEXT\" [x2] [upto X]";
    TextCheck check = parse_text_check(args, usage, rest);
    if (!rest.empty())
        usage_error(usage);
    return [check](Runner& runner) {
        std::string why = check.mismatch(runner.board());
        return why.empty() ? Outcome::ok() : Outcome::failed(why);
    };
}

Action wait_text(const std::vector<Token>& args)
{
    const char* usage = "wait-text X Y \"TEXT\" [x2] [upto X] [timeout DURATION]";
    std::vector<Token> rest;
    TextCheck check = parse_text_check(args, usage, rest);
    double seconds = DEFAULT_WAIT_S;
    // Exactly a timeout and its duration, or nothing; other leftovers are a usage error.
    if (rest.size() == 2 && rest[0].text == "timeout" && !rest[0].quoted) {
        seconds = parse_seconds(rest[1]);
    } else if (!rest.empty()) {
        usage_error(usage);
    }
    return [check, seconds](Runner& runner) {
        board::Board& board = runner.board();
        board::Cycles within = board.cycles_from_seconds(seconds);
        // Read before the first comparison, so that a later change of the panel is noticed.
        std::uint64_t version = board.lcd().panel_version();
        bool shown = check.mismatch(board).empty();
        // The panel only changes with a new frame, so the text is read again only then.
        auto done = [&] {
            // Once true, `shown` stays true: a later frame that replaces the text does not undo
            // the match.
            if (shown)
                return true;
            if (board.lcd().panel_version() == version)
                return false;
            version = board.lcd().panel_version();
            shown = check.mismatch(board).empty();
            return shown;
        };
        board::Cycles started = board.now();
        bool in_time = runner.run_for(within, done);
        // The kept flag decides, not `in_time`, which only chooses the wording of a failure.
        if (shown)
            return Outcome::ok();
        char waited[32];
        std::snprintf(waited, sizeof waited, "%g s", seconds);
        std::string why = in_time ? std::string("waited ") + waited : runner.cut_short(started, waited);
        return Outcome::failed(why + ": " + check.mismatch(board));
    };
}

Action expect_pixel(const std::vector<Token>& args)
{
    if (args.size() != 3)
        throw ParseError("usage: expect-pixel X Y LEVEL");
    int x = parse_int(args[0], 0, SCREEN_WIDTH - 1, "X");
    int y = parse_int(args[1], 0, SCREEN_HEIGHT - 1, "Y");
    int level = parse_int(args[2], 0, 15, "LEVEL");
    return [x, y, level](Runner& runner) {
        // The levels lie row after row: pixel (2, 1) is at SCREEN_WIDTH + 2.
        int shown = runner.board()
                        .lcd()
                        .panel()[static_cast<std::size_t>(y) * SCREEN_WIDTH + static_cast<std::size_t>(x)];
        if (shown == level)
            return Outcome::ok();
        return Outcome::failed("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") has grey level "
            + std::to_string(shown) + ", expected " + std::to_string(level));
    };
}

} // namespace

void register_screen_check_commands(Registry& registry)
{
    registry.add("expect-text",
        "expect-text X Y \"TEXT\" [x2] [upto X]   the panel shows TEXT in 8x16 (x2: 16x32) cells, "
        "compared left of upto",
        expect_text);
    registry.add("wait-text",
        "wait-text X Y \"TEXT\" [x2] [upto X] [timeout D]   runs until the panel shows TEXT (default "
        "within 10s)",
        wait_text);
    registry.add("expect-pixel",
        "expect-pixel X Y LEVEL   the panel pixel has grey level LEVEL (0 white..15 black)", expect_pixel);
}

} // namespace scenario
