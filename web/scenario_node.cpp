// The scenario runner for node (WebAssembly): runs a scenario script headless on the
// firmware this build was given, as `s3cev40-sim --headless --script FILE` does, for the
// tests that compare the WebAssembly board with the native one. It takes that command's
// options for a scripted run and nothing more (no window, serial port or debugger here).
//   s3cev40-sim.js --headless --script FILE [--uart-log FILE] [--max-time DURATION]
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>

#include "scenario/board_setup.h"
#include "scenario/option_file.h"
#include "scenario/run_summary.h"
#include "scenario/scenario.h"

namespace {

constexpr int EXIT_USAGE = 2;
constexpr const char* USAGE
    = "usage: s3cev40-sim.js --headless --script FILE [--uart-log FILE] [--max-time DURATION]";

struct Options {
    std::string script, uart_log, max_time = "600s";
};

// Throws InputError for anything but the options above.
Options parse_options(int argc, char** argv)
{
    Options options;
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw scenario::InputError(option + " needs a value; " + USAGE);
            return argv[++i];
        };
        if (option == "--headless")
            headless = true;
        else if (option == "--script")
            options.script = value();
        else if (option == "--uart-log")
            options.uart_log = value();
        else if (option == "--max-time")
            options.max_time = value();
        else
            throw scenario::InputError("unknown option " + option + "; " + USAGE);
    }
    if (!headless || options.script.empty())
        throw scenario::InputError(USAGE);
    scenario::parse_seconds(options.max_time);
    return options;
}

int run(const Options& options)
{
    board::Board board(scenario::default_board_config());
    std::vector<scenario::Line> lines = scenario::parse_script(
        scenario::all_commands(), scenario::read_script(options.script), options.script);
    std::unique_ptr<scenario::OptionFile> uart_log;
    if (!options.uart_log.empty()) {
        uart_log = std::make_unique<scenario::OptionFile>("--uart-log", options.uart_log);
        scenario::log_uart(board, uart_log->file());
    }
    auto start = std::chrono::steady_clock::now();
    scenario::Runner runner(board, board.cycles_from_seconds(scenario::parse_seconds(options.max_time)));
    int status = runner.run(lines, options.script);
    board.print_report_summary();
    scenario::print_run_summary(board, start);
    if (uart_log)
        uart_log->finish();
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    try {
        return run(parse_options(argc, argv));
    } catch (const scenario::InputError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    } catch (const board::LoadError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
    }
    return EXIT_USAGE;
}
