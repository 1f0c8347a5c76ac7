// s3cev40-sim: runs the scale's firmware on the virtual S3CEV40, in a window or headless,
// optionally driven by a scenario script.
#include <CLI/CLI.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>

#include "debug_session.h"
#include "frontend/window.h"
#include "scenario/board_setup.h"
#include "scenario/host_loop.h"
#include "scenario/option_file.h"
#include "scenario/recorder.h"
#include "scenario/run_summary.h"
#include "scenario/scenario.h"
#include "scenario/serial_link.h"
#include "scenario/typed_script.h"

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
    std::string cpu = "interpreter";
    int scale = 2;
    sim::DebugOptions debug;
    // Serial port 0 and the host's side of a run.
    std::string serial; // empty: stdio, or none with a script
    std::string serial_charset = "auto";
    bool realtime = false;
    bool quiet = false;
    std::string record;

    bool typed_script() const { return script == "-"; }
    bool script_file() const { return !script.empty() && !typed_script(); }
};

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERNAL = 3;

const std::map<std::string, board::CpuKind> CORES = {
    { "interpreter", board::CpuKind::INTERPRETER },
    { "unicorn", board::CpuKind::UNICORN },
};

// CLI11 check of a duration option; CLI11 puts the option's name in front of the message.
CLI::Validator duration_check()
{
    return CLI::Validator(
        [](std::string& text) {
            try {
                scenario::parse_seconds(text);
            } catch (const scenario::ParseError& e) {
                return std::string(e.what());
            }
            return std::string();
        },
        "DURATION");
}

std::string serial_mode(const Options& options)
{
    if (!options.serial.empty())
        return options.serial;
    return options.script.empty() ? "stdio" : "none";
}

// Held to the wall clock when asked for, when commands are typed, and headless by hand.
bool realtime(const Options& options)
{
    return options.realtime || options.typed_script()
        || (options.headless && options.script.empty() && ::isatty(STDIN_FILENO));
}

// The comment that starts a recording: how to replay it with the same board set-up.
std::string recording_header(const Options& options)
{
    std::string replay = "s3cev40-sim --headless --script FILE";
    if (!options.bounce.empty())
        replay += " --bounce " + options.bounce;
    if (options.block_timing)
        replay += " --block-timing";
    if (options.firmware != S3CEV40_FIRMWARE_ELF)
        replay += " " + options.firmware;
    return "# Recorded by s3cev40-sim: every input with its virtual time.\n# Replay: " + replay
        + " (add --max-time if it runs longer than 600s)\n";
}

// A script file's parsed lines, or the commands typed with --script -.
int run_script(board::Board& board, scenario::HostLoop& loop, const Options& options,
    const std::vector<scenario::Line>& lines, board::Cycles max_time)
{
    scenario::Runner runner(board, max_time);
    runner.set_advance(
        [&](board::Cycles until, const std::function<bool()>& done) { loop.advance(until, done); });
    if (options.typed_script())
        return scenario::run_typed_script(runner, loop, ::isatty(STDIN_FILENO));
    return runner.run(lines, options.script);
}

// The files the options have the run write. They outlive the board that writes to them.
struct OutputFiles {
    std::unique_ptr<scenario::OptionFile> record, uart_log, trace_mmio;

    static std::unique_ptr<scenario::OptionFile> open(const char* option, const std::string& path)
    {
        return path.empty() ? nullptr : std::make_unique<scenario::OptionFile>(option, path);
    }
};

// The end of a run, after its last input or at a fault that stops it: the recording gets
// its last wait, every file is closed and checked, and the first one that lost data is the
// run's error.
std::optional<scenario::InputError> close_files(sim::DebugSession& debug, scenario::Recorder* recorder,
    OutputFiles& files, const std::function<void()>& summary)
{
    std::optional<scenario::InputError> lost;
    auto checked = [&lost](const std::function<void()>& finish) {
        try {
            finish();
        } catch (const scenario::InputError& e) {
            if (!lost)
                lost = e;
        }
    };
    checked([&] { debug.finish(); });
    if (recorder)
        recorder->finish();
    summary();
    for (auto* file : { &files.record, &files.uart_log, &files.trace_mmio })
        if (*file)
            checked([file] { (*file)->finish(); });
    return lost;
}

int run(const Options& options)
{
    OutputFiles files;
    board::BoardConfig config = scenario::default_board_config(options.firmware);
    config.idle_skip = !options.no_idle_skip;
    config.exact_timing = !options.block_timing;
    config.cpu = CORES.at(options.cpu);
    if (options.debug.no_firmware) {
        config.load_firmware = false;
        config.extra_files.clear();
    }
    auto board = std::make_unique<board::Board>(config);
    auto debug
        = std::make_unique<sim::DebugSession>(*board, options.debug, config.monitor_elf, options.firmware);
    if (!options.bounce.empty()) {
        board::Cycles bounce = board->cycles_from_seconds(scenario::parse_seconds(options.bounce));
        board->keypad().set_bounce(bounce);
        board->push_buttons().set_bounce(bounce);
    }
    std::vector<scenario::Line> lines;
    if (options.script_file()) // malformed lines are found before anything runs
        lines = scenario::parse_script(
            scenario::all_commands(), scenario::read_script(options.script), options.script);
    std::unique_ptr<scenario::Recorder> recorder;
    if ((files.record = OutputFiles::open("--record", options.record)))
        recorder
            = std::make_unique<scenario::Recorder>(*board, files.record->file(), recording_header(options));
    if ((files.uart_log = OutputFiles::open("--uart-log", options.uart_log)))
        scenario::log_uart(*board, files.uart_log->file());
    if ((files.trace_mmio = OutputFiles::open("--trace-mmio", options.trace_mmio)))
        board->trace().write_to(&files.trace_mmio->file());

    frontend::Charset charset = scenario::parse_charset(options.serial_charset);
    std::unique_ptr<scenario::SerialLink> serial
        = scenario::open_serial(*board, serial_mode(options), charset);
    std::unique_ptr<scenario::SerialLink> display; // a script's serial output on the terminal
    if (options.script_file() && !options.quiet && serial_mode(options) != "stdio" && ::isatty(STDOUT_FILENO))
        display
            = std::make_unique<scenario::SerialLink>(*board, frontend::open_stdio_endpoint(false), charset);

    const bool paced = realtime(options);
    std::string max_time_text
        = options.max_time.empty() && options.headless && !paced ? "600s" : options.max_time;
    board::Cycles max_time = max_time_text.empty()
        ? board::NEVER
        : board->cycles_from_seconds(scenario::parse_seconds(max_time_text));

    auto start = std::chrono::steady_clock::now();
    auto end_of_run = [&] {
        return close_files(*debug, recorder.get(), files, [&] {
            if (options.headless)
                scenario::print_run_summary(*board, start);
        });
    };
    // An end from inside the run (a fault stop, gdb's kill, the window closed while gdb
    // holds the core) names a file that lost data.
    debug->set_close_files([&] {
        auto lost = end_of_run();
        if (lost)
            std::fprintf(stderr, "s3cev40-sim: %s\n", lost->what());
        return !lost;
    });
    int status = 0;
    if (!options.headless) {
        frontend::WindowOptions window;
        window.scale = options.scale;
        window.max_time = max_time;
        window.opened = [&](frontend::BoardWindow& w) { debug->attach_window(w); };
        status = frontend::run_window(*board, window, [&] {
            if (serial)
                serial->poll();
        });
    } else {
        scenario::HostLoop loop(*board, paced);
        if (paced && !options.script_file())
            scenario::HostLoop::stop_on_interrupt(); // a run by hand ends with Ctrl-C
        if (serial) {
            loop.add_source([&] { serial->poll(); }, [&] { return serial->wait_fds(); });
        }
        if (!options.script.empty())
            status = run_script(*board, loop, options, lines, max_time);
        else
            loop.advance(max_time);
    }
    if (auto lost = end_of_run())
        throw *lost;
    return status;
}

} // namespace

static int checked_main(int argc, char** argv)
{
    Options options;
    CLI::App app { "s3cev40-sim: the scale's firmware on a virtual S3CEV40 board.\n"
                   "Without FIRMWARE.elf it runs the image this build produced." };
    app.add_option("firmware", options.firmware, "firmware ELF image to run")->check(CLI::ExistingFile);
    app.add_flag("--headless", options.headless, "run without a window");
    app.add_option("--script", options.script,
        "scenario script to run (headless); - reads commands typed on standard input");
    app.add_option(
        "--uart-log", options.uart_log, "write every byte the firmware sends on serial port 0 to FILE");
    app.add_option("--trace-mmio", options.trace_mmio, "write every device-register access to FILE");
    app.add_option("--max-time", options.max_time,
           "stop after this much virtual time (headless default 600s, unless in real time)")
        ->check(duration_check());
    app.add_option(
           "--bounce", options.bounce, "make keys and buttons bounce for this long at each press/release")
        ->check(duration_check());
    app.add_flag("--no-idle-skip", options.no_idle_skip, "run polling loops instruction by instruction");
    app.add_flag("--block-timing", options.block_timing,
        "time the core by basic blocks (faster; interrupts wait for the end of a block)");
    std::vector<std::string> core_names;
    for (const auto& core : CORES)
        core_names.push_back(core.first);
    app.add_option("--cpu", options.cpu, "the core that runs the firmware (default " + options.cpu + ")")
        ->check(CLI::IsMember(core_names));
    app.add_option("--scale", options.scale, "window zoom factor")->check(CLI::Range(1, 8));
    app.add_option("--serial", options.serial,
        "where serial port 0 goes: stdio (default without a script), pty, tcp:PORT (127.0.0.1; 0 picks a "
        "free port) or none (default with a script)");
    app.add_option("--serial-charset", options.serial_charset,
        "the terminal side's characters: auto (from the locale), latin1 or utf8; the firmware speaks "
        "ISO-8859-1");
    app.add_flag("--realtime", options.realtime,
        "hold virtual time to the wall clock (default headless without a script on a terminal, and with "
        "--script -)");
    app.add_flag("--quiet", options.quiet,
        "with --script FILE, do not show the firmware's serial output on the terminal");
    app.add_option("--record", options.record,
        "write every input with its virtual time to FILE.scn, a script that replays the run");
    sim::add_debug_options(app, options.debug);
    app.footer("Scenario commands (one a line, # starts a comment, durations like 1.5s, 200ms, 5):\n"
        + scenario::all_commands().usage());
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // CLI11 quotes the offending word whole: keep the message to a line or two.
        std::string what = e.what();
        constexpr std::size_t LONGEST = 300;
        if (what.size() > LONGEST)
            what = what.substr(0, LONGEST) + "...";
        std::fprintf(stderr, "s3cev40-sim: %s\nRun with --help for more information.\n", what.c_str());
        return EXIT_USAGE;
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
    if (options.typed_script() && serial_mode(options) == "stdio") {
        std::fprintf(stderr,
            "s3cev40-sim: --script - reads commands from standard input; put serial port 0 on --serial pty "
            "or "
            "tcp:PORT\n");
        return EXIT_USAGE;
    }
    try {
        return run(options);
    } catch (const scenario::InputError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    } catch (const frontend::SerialError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    } catch (const board::LoadError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    } catch (const sim::DebugSetupError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    } catch (const board::CpuUnavailable& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    }
}

// No exception leaves the program: whatever escapes becomes a message and a status.
int main(int argc, char** argv)
{
    try {
        return checked_main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "s3cev40-sim: internal error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "s3cev40-sim: internal error\n");
    }
    return EXIT_INTERNAL;
}
