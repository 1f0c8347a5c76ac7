// s3cev40-sim: runs the scale's firmware on the virtual S3CEV40, in a window or headless,
// optionally driven by a scenario script. Its exit statuses are in exit_status.h.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>

#include "board/core/cpu.h"
#include "board/loader.h"
#include "board/snapshot.h"
#include "debug_session.h"
#include "exit_status.h"
#include "frontend/serial_endpoint.h"
#include "frontend/window.h"
#include "options.h"
#include "scenario/board_setup.h"
#include "scenario/host_loop.h"
#include "scenario/junit_report.h"
#include "scenario/option_file.h"
#include "scenario/recorder.h"
#include "scenario/run_summary.h"
#include "scenario/scenario.h"
#include "scenario/serial_link.h"
#include "scenario/terminal_commands.h"
#include "scenario/typed_script.h"

namespace {

using sim::Options;

board::BoardConfig board_config(const Options& options)
{
    const std::optional<board::BinaryImage> binary = options.binary_image();
    board::BoardConfig config = scenario::default_board_config(binary ? std::string() : options.firmware);
    config.firmware_bin = binary;
    if (options.pictures == "none")
        config.extra_files.clear();
    else if (!options.pictures.empty())
        scenario::place_pictures(config, options.pictures);
    config.semihosting = options.semihosting;
    config.idle_skip = !options.no_idle_skip;
    config.exact_timing = !options.block_timing;
    config.cpu = options.cpu_kind();
    config.timing = options.core_timing();
    config.step_cycle_timing = options.step_timing;
    // A run from a snapshot reads the image only to identify it (and for its symbols):
    // memory comes from the snapshot.
    if (options.debug.no_firmware || !options.load_state.empty()) {
        config.load_firmware = false;
        config.extra_files.clear();
    }
    return config;
}

// --bounce: keys and buttons bounce for this long at each press and release.
void set_bounce(board::Board& board, const std::string& bounce)
{
    if (bounce.empty())
        return;
    board::Cycles cycles = board.cycles_from_seconds(scenario::parse_seconds(bounce));
    board.keypad().set_bounce(cycles);
    board.push_buttons().set_bounce(cycles);
}

// A script file's lines, parsed before anything runs so that a malformed one is found first.
std::vector<scenario::Line> script_lines(const Options& options)
{
    if (!options.script_file())
        return {};
    return scenario::parse_script(
        scenario::all_commands(), scenario::read_script(options.script), options.script);
}

// --max-time; without it a headless run at full speed stops after 600 s and any other
// run (in real time, or under gdb) goes on.
board::Cycles max_time(const board::Board& board, const Options& options, bool paced)
{
    const bool limited = options.headless && !paced && !options.debug.gdb_port;
    std::string text = options.max_time.empty() && limited ? "600s" : options.max_time;
    return text.empty() ? board::NEVER : board.cycles_from_seconds(scenario::parse_seconds(text));
}

// The comment that starts a recording: how to replay it with the same board set-up.
std::string recording_header(const Options& options)
{
    std::string replay = "s3cev40-sim --headless --script FILE";
    if (!options.bounce.empty())
        replay += " --bounce " + options.bounce;
    if (options.block_timing)
        replay += " --block-timing";
    if (options.semihosting)
        replay += " --semihosting";
    if (!options.pictures.empty())
        replay += " --pictures " + options.pictures;
    if (!options.load_state.empty())
        replay += " --load-state " + options.load_state;
    if (!options.bin.empty())
        replay += " --bin " + options.bin;
    else if (options.firmware != scenario::firmware_elf_path())
        replay += " " + options.firmware;
    return "# Recorded by s3cev40-sim: every input with its virtual time.\n# Replay: " + replay
        + " (add --max-time if it runs longer than 600s)\n";
}

// A script file's run shows the firmware's serial output on the terminal, unless --quiet
// or serial port 0 is there already.
bool shows_serial_output(const Options& options)
{
    return options.script_file() && !options.quiet && options.serial_mode() != "stdio"
        && ::isatty(STDOUT_FILENO);
}

std::unique_ptr<scenario::OptionFile> open_option_file(const char* option, const std::string& path)
{
    return path.empty() ? nullptr : std::make_unique<scenario::OptionFile>(option, path);
}

// The message of an error the user can put right, for the exit status EXIT_USAGE.
void report(const std::exception& e)
{
    std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
}

// One run as the options ask for it. Its parts are made one after the other by the
// constructor (the first that cannot be made is the run's error); the files the options
// have the run write are its first member, so that they outlive the board that writes to
// them.
class Run {
public:
    explicit Run(const Options& options);
    // Runs to the end and returns the exit status; throws InputError when a file lost data.
    int to_the_end();
    // The message of its script's failed expectation ("FILE:N: why") once to_the_end
    // returned 1.
    const std::string& failure() const { return failure_; }
    // In a series of scripts: told how this script ended when the run ends from inside it
    // (a fault stop, the program's exit, gdb's kill), just before the process exits; gives
    // the status the process exits with.
    using EndFromInside = std::function<int(const scenario::ScriptResult&)>;
    void on_end_from_inside(EndFromInside tell) { end_from_inside_ = std::move(tell); }

private:
    void open_output_files();
    void load_state_file();
    void save_state_file();
    void checked_snapshot_path() const;
    void open_serial_port();
    // An end from inside the run (a fault stop, gdb's kill, the window closed while gdb holds
    // the core) closes the files as the normal end does and names one that lost data.
    void close_files_at_an_end_from_inside();
    void end_at_the_programs_exit();
    int in_window();
    int headless();
    int run_script(scenario::HostLoop& loop);
    // Why the run ended with this status, for a debugger attached to it.
    std::string why_it_ended(int status) const;
    // The end of the run, after its last input or at a fault that stops it: the recording
    // gets its last wait, every file is closed and checked; the first one that lost data is
    // the run's error.
    std::optional<scenario::InputError> end();
    // An end from inside the run with this status: the files closed, the series told; the
    // status the process exits with.
    int end_inside(int status, const std::string& why);
    // "FILE:N" of the script's line that runs now, or the script alone before its first.
    std::string place() const;

    const Options& options_;
    struct {
        std::unique_ptr<scenario::OptionFile> record, uart_log, trace_mmio;
    } files_;
    board::BoardConfig config_;
    std::unique_ptr<board::Board> board_;
    std::unique_ptr<sim::DebugSession> debug_;
    std::vector<scenario::Line> lines_;
    std::unique_ptr<scenario::Recorder> recorder_;
    frontend::TerminalCommands terminal_commands_; // the Ctrl-A keys of --serial stdio at a terminal
    std::unique_ptr<scenario::SerialLink> serial_;
    std::unique_ptr<scenario::SerialLink> display_; // a script's serial output on the terminal
    bool paced_ = false;
    board::Cycles max_time_ = board::NEVER;
    std::chrono::steady_clock::time_point start_;
    const scenario::Runner* runner_ = nullptr; // while the script runs
    std::string failure_;
    EndFromInside end_from_inside_;
};

Run::Run(const Options& options)
    : options_(options)
    , config_(board_config(options))
    , board_(std::make_unique<board::Board>(config_))
    , debug_(std::make_unique<sim::DebugSession>(
          *board_, options.debug, config_.monitor_elf, config_.firmware_elf))
{
    set_bounce(*board_, options_.bounce);
    load_state_file();
    if (!options_.save_state.empty())
        checked_snapshot_path();
    board_->report_limiter().show_all(options_.all_reports);
    debug_->show_all_faults(options_.all_reports);
    lines_ = script_lines(options_);
    open_output_files();
    open_serial_port();
    paced_ = options_.held_to_wall_clock();
    max_time_ = max_time(*board_, options_, paced_);
    start_ = std::chrono::steady_clock::now();
    close_files_at_an_end_from_inside();
    end_at_the_programs_exit();
}

// A snapshot's step for `option`; its error is a usage error that names the option.
template <typename Step> void for_option(const char* option, Step step)
{
    try {
        step();
    } catch (const board::SnapshotError& e) {
        throw scenario::InputError(std::string(option) + " " + e.what());
    }
}

// --load-state: the run starts from the snapshot (whose contacts bounce as they did).
void Run::load_state_file()
{
    if (!options_.load_state.empty())
        for_option("--load-state", [this] { board::load_snapshot(*board_, options_.load_state); });
}

void Run::save_state_file()
{
    if (!options_.save_state.empty())
        for_option("--save-state", [this] { board::save_snapshot(*board_, options_.save_state); });
}

// --save-state is written at the end: a path it cannot be written to is found before.
void Run::checked_snapshot_path() const
{
    for_option("--save-state", [this] { board::check_snapshot_writable(options_.save_state); });
}

void Run::open_output_files()
{
    if ((files_.record = open_option_file("--record", options_.record)))
        recorder_ = std::make_unique<scenario::Recorder>(
            *board_, files_.record->file(), recording_header(options_));
    if ((files_.uart_log = open_option_file("--uart-log", options_.uart_log)))
        scenario::log_uart(*board_, files_.uart_log->file());
    if ((files_.trace_mmio = open_option_file("--trace-mmio", options_.trace_mmio)))
        board_->trace().write_to(&files_.trace_mmio->file());
}

void Run::open_serial_port()
{
    frontend::Charset charset = scenario::parse_charset(options_.serial_charset);
    serial_ = scenario::open_serial(*board_, options_.serial_mode(), charset, &terminal_commands_);
    if (shows_serial_output(options_))
        display_
            = std::make_unique<scenario::SerialLink>(*board_, frontend::open_stdio_endpoint(false), charset);
}

void Run::close_files_at_an_end_from_inside()
{
    debug_->set_close_files([this](int status) {
        const char* why
            = status == sim::EXIT_FAULT ? "stopped at the first fault (--stop-on-fault)" : "ended by gdb";
        return end_inside(status, why) == sim::EXIT_OK;
    });
}

int Run::end_inside(int status, const std::string& why)
{
    std::optional<scenario::InputError> lost = end();
    if (lost)
        report(*lost);
    if (lost && status == sim::EXIT_OK)
        status = sim::EXIT_USAGE;
    if (!end_from_inside_)
        return status;
    const std::string message = lost && status == sim::EXIT_USAGE ? lost->what() : place() + ": " + why;
    return end_from_inside_({ options_.script, status, message, 0, false });
}

std::string Run::place() const
{
    if (!runner_ || runner_->line_number() == 0)
        return options_.script;
    return scenario::where(options_.script, runner_->line_number());
}

// --semihosting: the program's exit ends the run with its status, the files closed as at
// any end (a file that lost data makes it the usage status).
void Run::end_at_the_programs_exit()
{
    board::Semihosting* host = board_->semihosting();
    if (!host)
        return;
    host->set_exit([this](int status) {
        const int exit_status = end_inside(
            status, "the program exited with status " + std::to_string(status) + " (semihosting)");
        std::fflush(nullptr);
        std::exit(exit_status);
    });
}

int Run::to_the_end()
{
    int status = options_.headless ? headless() : in_window();
    debug_->run_ended(status, why_it_ended(status));
    if (std::optional<scenario::InputError> lost = end())
        throw *lost;
    return status;
}

int Run::in_window()
{
    frontend::WindowOptions window;
    window.scale = options_.scale;
    window.max_time = max_time_;
    window.opened = [this](frontend::BoardWindow& w) {
        debug_->attach_window(w);
        w.take_terminal_commands(terminal_commands_);
    };
    int status = frontend::run_window(*board_, window, [this] {
        if (serial_)
            serial_->poll();
    });
    terminal_commands_ = {}; // the window is gone
    return status;
}

int Run::headless()
{
    scenario::HostLoop loop(*board_, paced_);
    debug_->attach_loop(loop);
    // The Ctrl-A keys exist only on a terminal; a loop without them keeps running in one
    // go between inputs (no slices that would cut idle skips short).
    std::optional<scenario::HeadlessTerminal> terminal;
    if (options_.serial_mode() == "stdio" && ::isatty(STDIN_FILENO))
        terminal.emplace(*board_, loop, terminal_commands_);
    if (paced_ && !options_.script_file())
        scenario::HostLoop::stop_on_interrupt(); // a run by hand ends with Ctrl-C
    if (serial_)
        loop.add_source([this] { serial_->poll(); }, [this] { return serial_->wait_fds(); });
    if (!options_.script.empty())
        return run_script(loop);
    loop.advance(max_time_);
    return sim::EXIT_OK;
}

// A script file's parsed lines, or the commands typed with --script -.
int Run::run_script(scenario::HostLoop& loop)
{
    scenario::Runner runner(*board_, max_time_);
    runner.set_advance(
        [&loop](board::Cycles until, const std::function<bool()>& done) { loop.advance(until, done); });
    if (options_.typed_script())
        return scenario::run_typed_script(runner, loop, ::isatty(STDIN_FILENO));
    runner_ = &runner;
    const int status = runner.run(lines_, options_.script);
    failure_ = runner.failure();
    runner_ = nullptr;
    return status;
}

std::string Run::why_it_ended(int status) const
{
    if (scenario::HostLoop::interrupted())
        return "the run was ended by a signal (SIGINT or SIGTERM)";
    if (!board_->cpu().error().empty())
        return "the core stopped: " + board_->cpu().error();
    if (board_->now() >= max_time_)
        return "--max-time " + options_.max_time + " reached";
    if (!options_.script.empty())
        return status == sim::EXIT_OK ? "the script ended" : "the script failed";
    return options_.headless ? "the run ended" : "the window was closed";
}

std::optional<scenario::InputError> Run::end()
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
    checked([this] { save_state_file(); });
    checked([this] { debug_->finish(); });
    if (recorder_)
        recorder_->finish();
    board_->print_report_summary();
    debug_->print_fault_summary();
    if (options_.headless)
        scenario::print_run_summary(*board_, start_);
    for (auto* file : { &files_.record, &files_.uart_log, &files_.trace_mmio })
        if (*file)
            checked([file] { (*file)->finish(); });
    return lost;
}

template <typename... Errors> bool is_one_of(const std::exception& e)
{
    return (... || (dynamic_cast<const Errors*>(&e) != nullptr));
}

// An error the user can put right: a bad command line, or a file, an image, a port or a
// core the run cannot use.
bool is_user_error(const std::exception& e)
{
    return is_one_of<scenario::InputError, frontend::SerialError, board::LoadError, sim::DebugSetupError,
        board::CpuUnavailable>(e);
}

// The status of a run that ended with this error, reported on stderr.
int error_status(const std::exception& e)
{
    if (is_user_error(e)) {
        report(e);
        return sim::EXIT_USAGE;
    }
    std::fprintf(stderr, "s3cev40-sim: internal error: %s\n", e.what());
    return sim::EXIT_INTERNAL;
}

// The options of one script of a series: that script, and with several scripts each
// output file named after it.
Options options_for_script(const Options& options, const std::string& script)
{
    Options one = options;
    one.script = script;
    if (options.scripts.size() < 2)
        return one;
    for (std::string* path : one.per_script_paths())
        if (!path->empty())
            *path = scenario::per_script_path(*path, script);
    return one;
}

// Several scripts or --junit: each script runs on a fresh board from the same image, one
// after another, and gets its result; the run's status is the highest of theirs. The
// report is written at the end, or at an end from inside a script's run (which ends the
// process: the scripts after it are reported skipped).
class ScriptSeries {
public:
    // Throws InputError when the --junit file cannot be written.
    explicit ScriptSeries(const Options& options)
        : options_(options)
        , junit_(open_option_file("--junit", options.junit))
    {
    }
    int run();

private:
    scenario::ScriptResult run_script(const std::string& script);
    // Writes the report (every script not run skipped); the status the process ends with.
    int finish();

    const Options& options_;
    std::unique_ptr<scenario::OptionFile> junit_;
    std::vector<scenario::ScriptResult> results_;
};

int ScriptSeries::run()
{
    for (const std::string& script : options_.scripts)
        results_.push_back(run_script(script));
    return finish();
}

scenario::ScriptResult ScriptSeries::run_script(const std::string& script)
{
    const Options options = options_for_script(options_, script);
    const auto start = std::chrono::steady_clock::now();
    const auto seconds
        = [start] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    scenario::ScriptResult result { script, sim::EXIT_OK, {}, 0, false };
    try {
        Run run(options);
        run.on_end_from_inside([this, seconds](scenario::ScriptResult ended) {
            ended.seconds = seconds();
            results_.push_back(ended);
            return finish();
        });
        result.status = run.to_the_end();
        result.message = run.failure();
    } catch (const std::exception& e) {
        result.status = error_status(e);
        result.message
            = std::string(result.status == sim::EXIT_INTERNAL ? "internal error: " : "") + e.what();
    }
    result.seconds = seconds();
    return result;
}

int ScriptSeries::finish()
{
    int status = sim::EXIT_OK;
    for (const scenario::ScriptResult& result : results_)
        status = std::max(status, result.status);
    if (!junit_)
        return status;
    std::vector<scenario::ScriptResult> all = results_;
    for (std::size_t i = all.size(); i < options_.scripts.size(); ++i)
        all.push_back({ options_.scripts[i], sim::EXIT_OK,
            "not run: the run ended in " + results_.back().script, 0, true });
    const std::string image = options_.bin.empty() ? options_.firmware : options_.bin;
    junit_->file().write(scenario::junit_xml(image, all));
    try {
        junit_->finish();
    } catch (const scenario::InputError& e) {
        report(e);
        return std::max(status, sim::EXIT_USAGE);
    }
    return status;
}

int run(int argc, char** argv)
{
    std::optional<Options> options = sim::parse_options(argc, argv);
    if (!options)
        return sim::EXIT_OK; // --help or --version
    if (options->script_series())
        return ScriptSeries(*options).run();
    Run run(*options);
    return run.to_the_end();
}

} // namespace

// No exception leaves the program: a user's error becomes its message and the usage
// status, anything else an internal error.
int main(int argc, char** argv)
{
    try {
        return run(argc, argv);
    } catch (const std::exception& e) {
        return error_status(e);
    } catch (...) {
        std::fprintf(stderr, "s3cev40-sim: internal error\n");
        return sim::EXIT_INTERNAL;
    }
}
