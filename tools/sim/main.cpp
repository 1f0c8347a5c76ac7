// s3cev40-sim: runs the scale's firmware on the virtual S3CEV40, in a window or headless,
// optionally driven by a scenario script.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "debug_session.h"
#include "frontend/terminal.h"
#include "frontend/window.h"
#include "scenario.h"

namespace {

struct Options {
    std::string firmware = S3CEV40_FIRMWARE_ELF;
    bool headless = false;
    std::string script;
    std::string uart_log;
    std::string trace_mmio;
    std::string max_time;
    std::string bounce;
    bool no_idle_skip = false;
    bool block_timing = false;
    int scale = 2;
    sim::DebugOptions debug;
};

constexpr int EXIT_USAGE = 2;

std::string read_file(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw scenario::ParseError(path + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void print_summary(const board::Board& board, std::chrono::steady_clock::time_point start)
{
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "virtual %.3f s, wall %.3f s, %llu instructions\n",
        board.seconds_from_cycles(board.now()), wall, static_cast<unsigned long long>(board.instructions()));
}

// Headless without a script: serial port 0 is the terminal until --max-time.
int run_terminal(board::Board& board, board::Cycles max_time)
{
    frontend::Terminal terminal(board);
    const board::Cycles slice = board.cycles_from_seconds(0.01);
    while (board.now() < max_time) {
        terminal.poll();
        board.run_until(std::min(max_time, board.now() + slice));
    }
    return 0;
}

int run(const Options& options)
{
    board::BoardConfig config = scenario::default_board_config(options.firmware);
    config.idle_skip = !options.no_idle_skip;
    config.exact_timing = !options.block_timing;
    if (options.debug.no_firmware) {
        config.firmware_elf.clear();
        config.extra_files.clear();
    }
    std::unique_ptr<board::Board> board;
    std::unique_ptr<sim::DebugSession> debug;
    try {
        board = std::make_unique<board::Board>(config);
        debug = std::make_unique<sim::DebugSession>(
            *board, options.debug, config.monitor_elf, options.firmware);
    } catch (const board::LoadError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    } catch (const sim::DebugSetupError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    }
    if (!options.bounce.empty()) {
        board::Cycles bounce = board->cycles_from_seconds(scenario::parse_seconds(options.bounce));
        board->keypad().set_bounce(bounce);
        board->push_buttons().set_bounce(bounce);
    }
    std::vector<scenario::Line> lines;
    if (!options.script.empty()) {
        lines = scenario::parse_script(scenario::all_commands(), read_file(options.script), options.script);
    }
    std::FILE* uart_log = nullptr;
    if (!options.uart_log.empty()) {
        uart_log = std::fopen(options.uart_log.c_str(), "wb");
        if (!uart_log)
            throw scenario::ParseError(options.uart_log + ": cannot be written");
        board->uart0().add_sink([uart_log](std::uint8_t byte, board::Cycles) {
            std::fputc(byte, uart_log);
            std::fflush(uart_log);
        });
    }
    if (!options.trace_mmio.empty() && !board->trace().open_file(options.trace_mmio)) {
        throw scenario::ParseError(options.trace_mmio + ": cannot be written");
    }

    std::string max_time_text = options.max_time.empty() && options.headless ? "600s" : options.max_time;
    board::Cycles max_time = max_time_text.empty()
        ? board::NEVER
        : board->cycles_from_seconds(scenario::parse_seconds(max_time_text));

    auto start = std::chrono::steady_clock::now();
    int status = 0;
    if (!options.headless) {
        frontend::Terminal terminal(*board);
        frontend::WindowOptions window;
        window.scale = options.scale;
        window.max_time = max_time;
        window.opened = [&](frontend::BoardWindow& w) { debug->attach_window(w); };
        status = frontend::run_window(*board, window, [&] { terminal.poll(); });
    } else if (!options.script.empty()) {
        scenario::Runner runner(*board, max_time);
        status = runner.run(lines, options.script);
    } else {
        status = run_terminal(*board, max_time);
    }
    debug->finish();
    if (options.headless)
        print_summary(*board, start);
    if (uart_log)
        std::fclose(uart_log);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    CLI::App app { "s3cev40-sim: the scale's firmware on a virtual S3CEV40 board.\n"
                   "Without FIRMWARE.elf it runs the image this build produced." };
    app.add_option("firmware", options.firmware, "firmware ELF image to run")->check(CLI::ExistingFile);
    app.add_flag("--headless", options.headless, "run without a window");
    app.add_option("--script", options.script, "scenario script to run (headless)");
    app.add_option(
        "--uart-log", options.uart_log, "write every byte the firmware sends on serial port 0 to FILE");
    app.add_option("--trace-mmio", options.trace_mmio, "write every device-register access to FILE");
    app.add_option(
        "--max-time", options.max_time, "stop after this much virtual time (headless default 600s)");
    app.add_option(
        "--bounce", options.bounce, "make keys and buttons bounce for this long at each press/release");
    app.add_flag("--no-idle-skip", options.no_idle_skip, "run polling loops instruction by instruction");
    app.add_flag("--block-timing", options.block_timing,
        "time the core by basic blocks (faster; interrupts wait for the end of a block)");
    app.add_option("--scale", options.scale, "window zoom factor")->check(CLI::Range(1, 8));
    sim::add_debug_options(app, options.debug);
    app.footer("Scenario commands (one a line, # starts a comment, durations like 1.5s, 200ms, 5):\n"
        + scenario::all_commands().usage());
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        int code = app.exit(e);
        return code == 0 ? 0 : EXIT_USAGE;
    }
    if (!options.script.empty() && !options.headless) {
        std::fprintf(stderr, "s3cev40-sim: --script runs headless; add --headless\n");
        return EXIT_USAGE;
    }
    if (options.block_timing && options.debug.needs_exact_timing()) {
        std::fprintf(
            stderr, "s3cev40-sim: --gdb, --trace-irq and --profile need exact timing; drop --block-timing\n");
        return EXIT_USAGE;
    }
    try {
        return run(options);
    } catch (const scenario::ParseError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    }
}
