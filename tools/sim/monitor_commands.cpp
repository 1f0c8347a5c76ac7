/*
 * Turns gdb monitor lines into scenario commands run on the board. The constructor hands the
 * server one closure per command; each goes through run_now, which looks the scenario command up,
 * lets it parse the words and runs the resulting action on the one shared runner. For key and
 * button a release event is also put on the board's scheduler. Closures and events hold a bare
 * pointer to this object, so it has to stay at its address as long as either can be called.
 */
#include "monitor_commands.h"

#include <cstdio>
#include <stdexcept>

namespace sim {

namespace {

// As a scenario's key and button lines hold when no hold is given.
constexpr double DEFAULT_HOLD_SECONDS = 0.1;

std::vector<scenario::Token> words(const std::string& arguments)
{
    return scenario::tokenize(arguments);
}

} // namespace

InputMonitorCommands::InputMonitorCommands(board::Board& board, board::debug::GdbServer& server)
    : board_(board)
    , registry_(scenario::all_commands())
    , runner_(board, board::NEVER)
{
    // The name is copied into the handler, which is called after this constructor's locals are
    // gone. The reply is empty: a failure leaves as run_now's exception instead.
    auto now = [this](const std::string& name) {
        return [this, name](const std::string& arguments) {
            run_now(name, words(arguments));
            return std::string();
        };
    };
    auto for_a_while = [this](const std::string& name) {
        return [this, name](const std::string& arguments) { return press_for_a_while(name, arguments); };
    };
    server.add_monitor_command("key",
        { "key HEX [hold DURATION]",
            "press a keypad key (0..f) and let go after the hold (virtual time, 100ms)",
            for_a_while("key") });
    server.add_monitor_command("button",
        { "button left|right [hold DURATION]", "press a push button and let go after the hold",
            for_a_while("button") });
    server.add_monitor_command(
        "press", { "press HEX|left|right", "hold a key or button down until released", now("press") });
    server.add_monitor_command("release",
        { "release [HEX|left|right]", "let go of one held key or button, or of all", now("release") });
    server.add_monitor_command(
        "uart", { "uart \"TEXT\"", "send TEXT (C escapes) to serial port 0", now("uart") });
    server.add_monitor_command("screenshot",
        { "screenshot FILE.png", "write what the LCD panel shows to FILE.png", now("screenshot") });
    server.add_monitor_command("save",
        { "save FILE", "write a snapshot of the whole board to FILE", [this](const std::string& arguments) {
             run_now("save-state", words(arguments));
             return "saved at virtual " + when() + "\n";
         } });
    server.add_monitor_command("load",
        { "load FILE", "the whole board from the snapshot in FILE (a key's pending release is dropped)",
            [this](const std::string& arguments) {
                run_now("load-state", words(arguments));
                // when() is called after load-state has run, so the reply gives the board's time
                // after the load, not the time at which load was typed.
                return "loaded: virtual " + when()
                    + "; now run 'maintenance flush register-cache' so that gdb reads the registers anew\n";
            } });
}

std::string InputMonitorCommands::when() const
{
    char text[96];
    std::snprintf(text, sizeof text, "%.6f s, %llu instructions", board_.seconds_from_cycles(board_.now()),
        static_cast<unsigned long long>(board_.instructions()));
    return text;
}

void InputMonitorCommands::run_now(const std::string& name, const std::vector<scenario::Token>& args)
{
    // The result of find is used directly, so name has to be a command the scenario registry
    // knows.
    const scenario::Action action = (*registry_.find(name))(args);
    const scenario::Outcome outcome = action(runner_);
    if (outcome.kind == scenario::Outcome::FAILED)
        throw std::runtime_error(outcome.message);
}

std::string InputMonitorCommands::press_for_a_while(const std::string& name, const std::string& arguments)
{
    const std::vector<scenario::Token> args = words(arguments);
    (*registry_.find(name))(args); // the scenario's checks of the line, and its messages
    // Three words mean a hold was given: "5 hold 200ms" puts 200ms in args[2] and holds for 0.2 s,
    // while "5" alone holds for 0.1 s.
    const double hold = args.size() == 3 ? scenario::parse_seconds(args[2].text) : DEFAULT_HOLD_SECONDS;
    const std::vector<scenario::Token> what = { args[0] };
    run_now("press", what);
    const board::Cycles release = board_.now() + board_.cycles_from_seconds(hold);
    // The gdb session's event, not the board's: a snapshot does not hold it and a load
    // drops it (the key stays as the snapshot has it).
    board_.scheduler().at(release, [this, what] {
        try {
            run_now("release", what);
        } catch (const std::exception&) {
            // Let go of already (monitor release): nothing is left to do.
        }
    });
    char text[96];
    std::snprintf(text, sizeof text, "pressed at virtual %.6f s, let go at %.6f s\n",
        board_.seconds_from_cycles(board_.now()), board_.seconds_from_cycles(release));
    return text;
}

} // namespace sim
