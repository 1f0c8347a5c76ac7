// s3cev40-sim: runs the scale's firmware on the virtual S3CEV40, in a window or headless,
// optionally driven by a scenario script.
#include <CLI/CLI.hpp>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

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
};

constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERNAL = 3;

std::string cannot(const std::string& path, const char* what, int error)
{
    return path + ": cannot be " + what + (error != 0 ? std::string(": ") + std::strerror(error) : "");
}

std::string read_script(const std::string& path)
{
    std::error_code ignored;
    if (std::filesystem::is_directory(path, ignored))
        throw scenario::InputError("--script: " + path + ": is a directory, not a script");
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw scenario::InputError("--script: " + cannot(path, "read", errno));
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        throw scenario::InputError("--script: " + cannot(path, "read", errno));
    return text.str();
}

// A file the run writes byte by byte (the serial log); remembers the first failed write
// so that the run can end with the error instead of losing the data silently.
class LogFile {
public:
    explicit LogFile(const std::string& path)
        : path_(path)
        , file_(std::fopen(path.c_str(), "wb"))
    {
        if (!file_)
            throw scenario::InputError("--uart-log: " + cannot(path, "written", errno));
    }
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;
    ~LogFile() { close(); }

    void put(std::uint8_t byte)
    {
        if (file_ && (std::fputc(byte, file_) == EOF || std::fflush(file_) != 0) && error_ == 0)
            error_ = errno != 0 ? errno : EIO;
    }
    // Throws InputError if any byte could not be written.
    void finish()
    {
        close();
        if (error_ != 0)
            throw scenario::InputError("--uart-log: " + cannot(path_, "written", error_));
    }

private:
    void close()
    {
        if (file_ && std::fclose(file_) != 0 && error_ == 0)
            error_ = errno;
        file_ = nullptr;
    }

    std::string path_;
    std::FILE* file_;
    int error_ = 0;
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
    std::unique_ptr<board::Board> board;
    try {
        board = std::make_unique<board::Board>(config);
    } catch (const board::LoadError& e) {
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
        lines = scenario::parse_script(scenario::all_commands(), read_script(options.script), options.script);
    }
    std::unique_ptr<LogFile> uart_log;
    if (!options.uart_log.empty()) {
        uart_log = std::make_unique<LogFile>(options.uart_log);
        board->uart0().add_sink([log = uart_log.get()](std::uint8_t byte, board::Cycles) { log->put(byte); });
    }
    if (!options.trace_mmio.empty() && !board->trace().open_file(options.trace_mmio)) {
        throw scenario::InputError("--trace-mmio: " + cannot(options.trace_mmio, "written", errno));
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
        status = frontend::run_window(*board, window, [&] { terminal.poll(); });
    } else if (!options.script.empty()) {
        scenario::Runner runner(*board, max_time);
        status = runner.run(lines, options.script);
    } else {
        status = run_terminal(*board, max_time);
    }
    if (options.headless)
        print_summary(*board, start);
    if (uart_log)
        uart_log->finish();
    if (!options.trace_mmio.empty() && !board->trace().close_file())
        throw scenario::InputError("--trace-mmio: " + cannot(options.trace_mmio, "written", errno));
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
    app.add_option("--script", options.script, "scenario script to run (headless)");
    app.add_option(
        "--uart-log", options.uart_log, "write every byte the firmware sends on serial port 0 to FILE");
    app.add_option("--trace-mmio", options.trace_mmio, "write every device-register access to FILE");
    app.add_option(
           "--max-time", options.max_time, "stop after this much virtual time (headless default 600s)")
        ->check(duration_check());
    app.add_option(
           "--bounce", options.bounce, "make keys and buttons bounce for this long at each press/release")
        ->check(duration_check());
    app.add_flag("--no-idle-skip", options.no_idle_skip, "run polling loops instruction by instruction");
    app.add_flag("--block-timing", options.block_timing,
        "time the core by basic blocks (faster; interrupts wait for the end of a block)");
    app.add_option("--scale", options.scale, "window zoom factor")->check(CLI::Range(1, 8));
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
    try {
        return run(options);
    } catch (const scenario::InputError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return EXIT_USAGE;
    } catch (const board::LoadError& e) {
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
