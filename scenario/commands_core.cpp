// Scenario commands: time, serial port 0 (and the input that sends it bytes, which the
// serial link makes too), the seven-segment digit, the reset button, quit.
#include <cstdio>

#include "scenario.h"

namespace scenario {

namespace {

// Returns a reference into the token, so it lasts only as long as the token does. The parsers copy
// it into a string of their own before an action captures it.
const std::string& quoted_text(const Token& token, const char* usage)
{
    if (!token.quoted)
        throw ParseError(std::string("the text must be in double quotes; usage: ") + usage);
    return token.text;
}

std::string segs_state(const board::Segs& segs)
{
    char text[64];
    auto digit = segs.digit();
    // A dark display is reported before the digit is considered; a lit pattern that matches no
    // hexadecimal digit gets the last form, with the latch alone.
    if (segs.dark())
        return "dark (latch 0xff)";
    if (digit)
        std::snprintf(text, sizeof text, "%X (latch 0x%02x)", *digit, segs.latch());
    else
        std::snprintf(text, sizeof text, "no digit (latch 0x%02x)", segs.latch());
    return text;
}

Action parse_wait(const std::vector<Token>& args)
{
    expect_arguments(args, 1, 1, "wait DURATION");
    std::string text = args[0].text;
    // The result is dropped: the call is there to refuse a bad duration while the script is
    // parsed. Turning it into cycles needs the board, which the action gets only when it runs.
    parse_seconds(text);
    return [text](Runner& runner) {
        board::Cycles duration = parse_duration(runner.board(), text);
        if (!runner.run_for(duration))
            return Outcome::failed("--max-time reached during wait " + text);
        return Outcome::ok();
    };
}

Action parse_uart(const std::vector<Token>& args)
{
    const char* usage = "uart \"TEXT\"";
    expect_arguments(args, 1, 1, usage);
    std::string text = quoted_text(args[0], usage);
    return [text](Runner& runner) {
        send_uart(runner.board(), text);
        return Outcome::ok();
    };
}

Action parse_wait_uart(const std::vector<Token>& args)
{
    const char* usage = "wait-uart \"TEXT\" [timeout DURATION]";
    // Two arguments would be a timeout with no duration, so the count is one or three and
    // expect_arguments, which takes a range, does not fit.
    if (args.size() != 1 && args.size() != 3)
        usage_error(usage);
    std::string text = quoted_text(args[0], usage);
    // An empty text is found at any position, so the wait would succeed at once whatever the
    // firmware sent.
    if (text.empty())
        throw ParseError("wait-uart needs a text to wait for");
    std::string timeout = "30s";
    if (args.size() == 3) {
        // The keyword must be bare: a quoted "timeout" is a text and is refused.
        if (args[1].text != "timeout" || args[1].quoted)
            usage_error(usage);
        timeout = args[2].text;
    }
    parse_seconds(timeout);
    return [text, timeout](Runner& runner) {
        board::Cycles limit = parse_duration(runner.board(), timeout);
        // The search starts where the last match ended, not at the present moment, so text that
        // came in before this command began still counts.
        auto found
            = [&] { return runner.uart_output().find(text, runner.uart_match_end) != std::string::npos; };
        board::Cycles started = runner.board().now();
        bool in_time = runner.run_for(limit, found);
        // Searched again after the run, because the text decides success, however the run ended.
        // The value of in_time only chooses between the two reasons for a failure.
        std::size_t at = runner.uart_output().find(text, runner.uart_match_end);
        if (at == std::string::npos) {
            std::string seen = runner.uart_output().substr(runner.uart_match_end);
            // Keeps the message short: of a long output only the last 200 bytes are shown, after
            // "...".
            if (seen.size() > 200)
                seen = "..." + seen.substr(seen.size() - 200);
            std::string why = in_time ? "timed out after " + timeout : runner.cut_short(started, timeout);
            return Outcome::failed(why + " waiting for " + shown_text(text)
                + " on serial port 0; received since the last match: \"" + escaped(seen) + "\"");
        }
        // Moves past the match so that the same output cannot satisfy two waits. With "ab ab"
        // received, a first wait for "ab" leaves this at 2, the second finds the text at 3 and
        // leaves 5, and a third needs new output.
        runner.uart_match_end = at + text.size();
        return Outcome::ok();
    };
}

Action parse_expect_segs(const std::vector<Token>& args)
{
    const char* usage = "expect-segs HEX|off";
    expect_arguments(args, 1, 1, usage);
    bool off = args[0].text == "off";
    // The -1 is a filler for "off"; the comparison with a digit is not made in that case.
    int digit = off ? -1 : parse_hex_digit(args[0].text);
    return [off, digit](Runner& runner) {
        const board::Segs& segs = runner.board().segs();
        // digit() may hold no value, and an empty optional equals no number, so a pattern that is
        // no digit fails every HEX expectation.
        bool ok = off ? segs.dark() : segs.digit() == digit;
        if (ok)
            return Outcome::ok();
        char want[32];
        // The "dark" format has no conversion in it, so printf rules let the digit go unused.
        std::snprintf(want, sizeof want, off ? "dark" : "%X", digit);
        return Outcome::failed(
            std::string("seven-segment display: expected ") + want + ", shows " + segs_state(segs));
    };
}

Action parse_reset(const std::vector<Token>& args)
{
    expect_arguments(args, 0, 0, "reset");
    return [](Runner& runner) {
        board::Board& board = runner.board();
        // The reset goes through Board::input like the other inputs, under a label spelled as the
        // script command.
        board.input("reset", [&board] { board.reset(); });
        return Outcome::ok();
    };
}

Action parse_quit(const std::vector<Token>& args)
{
    expect_arguments(args, 0, 0, "quit");
    return [](Runner&) { return Outcome::quit(); };
}

} // namespace

// The bytes are escaped for the label only; the port gets them unchanged. The action holds its own
// copy of them, so it does not depend on the caller's string.
void send_uart(board::Board& board, const std::string& bytes)
{
    board.input("uart \"" + escaped(bytes) + "\"", [&board, bytes] { board.uart0().send_to_board(bytes); });
}

// The usage texts of uart, wait-uart and the others are also written in their parsers for the
// error messages; a change to a command's form has to be made in both places.
void register_core_commands(Registry& registry)
{
    registry.add("wait", "wait DURATION", parse_wait);
    registry.add("uart", "uart \"TEXT\"", parse_uart);
    registry.add("wait-uart", "wait-uart \"TEXT\" [timeout DURATION]", parse_wait_uart);
    registry.add("expect-segs", "expect-segs HEX|off", parse_expect_segs);
    registry.add("reset", "reset", parse_reset);
    registry.add("quit", "quit", parse_quit);
}

} // namespace scenario
