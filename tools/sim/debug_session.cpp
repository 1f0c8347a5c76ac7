// The debugging options of s3cev40-sim and the session they set up: symbols, fault
// reports and the stop at a fault, the exception trace, the profile, the gdb server.
#include "debug_session.h"

#include <cstdio>
#include <fstream>

#include "exit_status.h"
#include "options.h"

namespace sim {

void add_debug_options(CLI::App& app, DebugOptions& options)
{
    const char* group = "Debugging";
    app.add_option("--gdb", options.gdb_port,
           "serve gdb's remote protocol on 127.0.0.1:PORT (0 picks a free port, printed on standard "
           "error); the core waits at reset for gdb to continue it")
        ->check(whole_number_check("the port", 0, 65535))
        ->group(group);
    app.add_flag("--gdb-continue", options.gdb_continue, "with --gdb: run at once instead of waiting for gdb")
        ->group(group);
    app.add_flag("--stop-on-fault", options.stop_on_fault,
           "end a headless run at the first fault with exit status 4; with --gdb halt the core there")
        ->group(group);
    app.add_option("--trace-irq", options.trace_irq, "write every exception entry and return to FILE")
        ->group(group);
    app.add_option("--profile", options.profile,
           "write the cycles of each call stack to FILE (folded stacks) and the top functions to "
           "standard error")
        ->group(group);
    app.add_flag("--no-firmware", options.no_firmware,
           "start with an empty SDRAM (only the ROM monitor), for a debugger to load the image")
        ->group(group);
}

DebugSession::DebugSession(board::Board& board, const DebugOptions& options, const std::string& monitor_elf,
    const std::string& firmware_elf)
    : board_(board)
    , options_(options)
{
    symbols_.add_elf(monitor_elf);
    if (std::ifstream(firmware_elf).good())
        symbols_.add_elf(firmware_elf);
    board_.trace().set_pc_describer([this](std::uint32_t pc) { return symbols_.describe(pc); });

    faults_ = std::make_unique<board::debug::FaultReporter>(board_, symbols_);
    if (options_.stop_on_fault)
        faults_->set_on_fault([this](const board::ExceptionEntry& entry) { fault(entry); });
    try {
        if (!options_.trace_irq.empty()) {
            irq_trace_file_ = std::make_unique<scenario::OptionFile>("--trace-irq", options_.trace_irq);
            irq_trace_ = std::make_unique<board::debug::IrqTrace>(board_, symbols_, irq_trace_file_->file());
        }
        if (!options_.profile.empty()) {
            profile_file_ = std::make_unique<scenario::OptionFile>("--profile", options_.profile);
            profiler_ = std::make_unique<board::debug::Profiler>(board_, symbols_);
        }
        if (options_.gdb_port) {
            server_ = std::make_unique<board::debug::GdbServer>(board_, *options_.gdb_port);
            board_.set_debug_agent(server_.get());
            server_->set_killed([this] { end_from_inside(); });
            std::fprintf(stderr, "s3cev40-sim: gdb server listening on 127.0.0.1:%d\n", server_->port());
            std::fflush(stderr);
            if (!options_.gdb_continue)
                board_.request_halt({ board::Halt::START });
        }
    } catch (const std::runtime_error& e) {
        throw DebugSetupError(e.what());
    }
}

DebugSession::~DebugSession()
{
    board_.set_debug_agent(nullptr);
}

void DebugSession::attach_window(frontend::BoardWindow& window)
{
    if (!server_)
        return;
    server_->set_idle([this, &window] {
        window.set_halted(true);
        if (!window.handle_events(0))
            end_from_inside();
        window.redraw_if_changed();
    });
    server_->set_resumed([&window] { window.set_halted(false); });
}

void DebugSession::fault(const board::ExceptionEntry& entry)
{
    if (server_) {
        board_.request_halt({ board::Halt::FAULT, {}, entry.vector });
        return;
    }
    std::fprintf(stderr, "s3cev40-sim: stopped at the first fault (--stop-on-fault)\n");
    // A fault stop keeps its own status even when a file lost data (it is named).
    if (close_files_)
        close_files_();
    std::fflush(nullptr);
    std::exit(EXIT_FAULT);
}

void DebugSession::end_from_inside()
{
    const bool kept = !close_files_ || close_files_();
    std::fflush(nullptr);
    std::exit(kept ? EXIT_OK : EXIT_USAGE);
}

void DebugSession::print_fault_summary() const
{
    for (const std::string& line : faults_->summary())
        std::fprintf(stderr, "s3cev40-sim: %s\n", line.c_str());
}

void DebugSession::finish()
{
    if (finished_)
        return;
    finished_ = true;
    if (profiler_) {
        profiler_->finish();
        profile_file_->file().write(profiler_->folded());
        std::fputs(profiler_->table(10).c_str(), stderr);
        profile_file_->finish();
    }
    if (irq_trace_file_)
        irq_trace_file_->finish();
}

} // namespace sim
