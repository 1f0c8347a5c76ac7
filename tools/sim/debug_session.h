// The debugging options of s3cev40-sim (gdb server, fault reports and stops, exception
// trace, cycle profile, empty SDRAM) and what they set up on a board.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "board/board.h"
#include "board/debug/exec_trace.h"
#include "board/debug/fault_reporter.h"
#include "board/debug/gdb_server.h"
#include "board/debug/irq_trace.h"
#include "board/debug/profiler.h"
#include "board/debug/symbolizer.h"
#include "frontend/board_window.h"
#include "monitor_commands.h"
#include "scenario/host_loop.h"
#include "scenario/option_file.h"

namespace sim {

struct DebugOptions {
    std::optional<int> gdb_port;
    bool gdb_continue = false;
    bool gdb_full_speed = false;
    bool stop_on_fault = false;
    std::string trace_irq;
    std::string trace_exec;
    std::string trace_exec_range; // START-END or a function's name
    std::string trace_exec_from, trace_exec_to; // durations
    std::string profile;
    bool no_firmware = false;
    // Megabytes of checkpoints for reverse execution under gdb; 0 turns it off.
    static constexpr unsigned DEFAULT_REVERSE_MEMORY_MB = 256;
    std::optional<unsigned> reverse_memory_mb;

    // Whether anything here needs the core timed by instructions.
    bool needs_exact_timing() const
    {
        return gdb_port || !trace_irq.empty() || !profile.empty() || !trace_exec.empty();
    }
};

void add_debug_options(CLI::App& app, DebugOptions& options);

// A bad debugging set-up (a port in use, an unwritable file): exit status EXIT_USAGE.
struct DebugSetupError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class DebugSession {
public:
    // Symbols come from the monitor and, when it exists, the firmware ELF (also with
    // --no-firmware, so that a loaded image's faults are named).
    DebugSession(board::Board& board, const DebugOptions& options, const std::string& monitor_elf,
        const std::string& firmware_elf);
    ~DebugSession();

    void attach_window(frontend::BoardWindow& window);
    // A headless run's loop: gdb's monitor speed switches it, and the wall time the board
    // stood halted does not count in its pacing.
    void attach_loop(scenario::HostLoop& loop);
    // The run ends with this exit status: an attached gdb and standard error hear why.
    void run_ended(int status, const std::string& why);
    // Every distinct fault gets its line (--all-reports), not only the first few.
    void show_all_faults(bool all) { faults_->show_all(all); }
    // How many faults had no line of their own, at the end of the run.
    void print_fault_summary() const;
    // What an end of the run from inside it does before the process exits (a
    // --stop-on-fault stop without gdb, gdb's kill, the window closed while gdb holds the
    // core): closes and checks every file of the run (this session's by finish), as the
    // normal end does, and says whether all of them kept what was written. It is told the
    // status the process is about to exit with.
    void set_close_files(std::function<bool(int status)> close_files)
    {
        close_files_ = std::move(close_files);
    }
    // The end of the run: writes the profile and its table, and closes the trace and the
    // profile; throws scenario::InputError when either lost what was written to it.
    void finish();

private:
    void fault(const board::ExceptionEntry& entry);
    void start_gdb_server();
    void start_reverse_execution();
    void start_exec_trace();
    board::debug::ExecTraceLimits exec_trace_limits() const;
    void halted(const board::Halt& halt);
    // Ends the process from inside the run: EXIT_OK, or EXIT_USAGE when a file lost data.
    [[noreturn]] void end_from_inside();

    board::Board& board_;
    DebugOptions options_;
    board::debug::Symbolizer symbols_;
    std::unique_ptr<scenario::OptionFile> irq_trace_file_, profile_file_, exec_trace_file_;
    std::unique_ptr<board::debug::GdbServer> server_;
    std::unique_ptr<InputMonitorCommands> input_commands_;
    std::unique_ptr<board::debug::FaultReporter> faults_;
    std::unique_ptr<board::debug::IrqTrace> irq_trace_;
    std::unique_ptr<board::debug::ExecTrace> exec_trace_;
    std::unique_ptr<board::debug::Profiler> profiler_;
    std::function<bool(int status)> close_files_;
    bool finished_ = false;
};

} // namespace sim
