// The debugging options of s3cev40-sim and the session they set up: symbols, fault
// reports and the stop at a fault, the exception trace, the profile, the gdb server.
#include "debug_session.h"

#include <cstdio>
#include <fstream>

#include "board/util/hex_digit.h"
#include "exit_status.h"
#include "options.h"

namespace sim {

// Binds each option to a field of `options`, which CLI11 fills in when it parses the command line,
// so the object has to live until then.
void add_debug_options(CLI::App& app, DebugOptions& options)
{
    const char* group = "Debugging";
    // The field is an optional, which keeps port 0 (pick a free one) apart from no --gdb at all.
    app.add_option("--gdb", options.gdb_port,
           "serve gdb's remote protocol on 127.0.0.1:PORT (0 picks a free port, printed on standard "
           "error); the core waits at reset for gdb to continue it")
        ->check(whole_number_check("the port", 0, 65535))
        ->group(group);
    app.add_flag("--gdb-continue", options.gdb_continue, "with --gdb: run at once instead of waiting for gdb")
        ->group(group);
    app.add_flag("--gdb-full-speed", options.gdb_full_speed,
           "with --gdb, headless and without a script: run at full speed instead of holding virtual time to "
           "the wall clock (gdb's `monitor speed` switches while it runs)")
        ->group(group);
    app.add_flag("--stop-on-fault", options.stop_on_fault,
           "end a headless run at the first fault with exit status 4; with --gdb halt the core there")
        ->group(group);
    app.add_option("--trace-irq", options.trace_irq, "write every exception entry and return to FILE")
        ->group(group);
    app.add_option("--trace-exec", options.trace_exec,
           "write a line per executed instruction to FILE: cycle, pc, symbol, instruction, registers it "
           "changed")
        ->group(group);
    app.add_option("--trace-exec-range", options.trace_exec_range,
           "with --trace-exec: only the instructions at START-END (inclusive; 0x-hex addresses or symbols, a "
           "symbol at END meaning its last byte), or in the function NAME")
        ->group(group);
    app.add_option("--trace-exec-from", options.trace_exec_from,
           "with --trace-exec: only from this virtual time on (a duration: 1.5s, 200ms)")
        ->group(group);
    app.add_option("--trace-exec-to", options.trace_exec_to,
           "with --trace-exec: only before this virtual time (a duration)")
        ->group(group);
    app.add_option("--profile", options.profile,
           "write the cycles of each call stack to FILE (folded stacks) and the top functions to "
           "standard error")
        ->group(group);
    // Also an optional: start_reverse_execution treats an explicit size more strictly than the
    // default one.
    app.add_option("--reverse-memory", options.reverse_memory_mb,
           "with --gdb: megabytes of checkpoints kept for gdb's reverse execution (reverse-stepi, "
           "reverse-continue, ...); default "
               + std::to_string(DebugOptions::DEFAULT_REVERSE_MEMORY_MB) + ", 0 turns it off")
        ->check(whole_number_check("the reverse execution memory", 0, 1048576))
        ->group(group);
    app.add_flag("--no-firmware", options.no_firmware,
           "start with an empty SDRAM (only the ROM monitor), for a debugger to load the image")
        ->group(group);
}

// The order matters: symbols are loaded first because the fault reporter, the traces and the
// profiler all take them, and the gdb server starts last, so its port is announced only once the
// trace and profile files are open.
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
    // Whatever runtime_error a file, a range or the port raises leaves as a DebugSetupError with
    // the same text, which the program reports as a user's error and not an internal one.
    try {
        if (!options_.trace_irq.empty()) {
            irq_trace_file_ = std::make_unique<scenario::OptionFile>("--trace-irq", options_.trace_irq);
            irq_trace_ = std::make_unique<board::debug::IrqTrace>(board_, symbols_, irq_trace_file_->file());
        }
        if (!options_.trace_exec.empty())
            start_exec_trace();
        if (!options_.profile.empty()) {
            profile_file_ = std::make_unique<scenario::OptionFile>("--profile", options_.profile);
            profiler_ = std::make_unique<board::debug::Profiler>(board_, symbols_);
        }
        if (options_.gdb_port)
            start_gdb_server();
    } catch (const std::runtime_error& e) {
        throw DebugSetupError(e.what());
    }
}

namespace {

// A strict 0x-prefixed hexadecimal address.
std::optional<std::uint32_t> hex_address(const std::string& text)
{
    // Three to ten characters are the prefix and one to eight digits, as many as 32 bits hold, so
    // the shifts below lose nothing. For example, 0x1f gives 1, then 1 << 4 | 15 = 31.
    if (text.size() < 3 || text.size() > 10 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X'))
        return std::nullopt;
    std::uint32_t value = 0;
    for (std::size_t i = 2; i < text.size(); ++i) {
        const int digit = board::hex_digit_value(text[i]);
        if (digit < 0)
            return std::nullopt;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// One end of --trace-exec-range: an address, or a symbol's first (or last) byte.
std::uint32_t range_end(const board::debug::Symbolizer& symbols, const std::string& text, bool last)
{
    // The address form is tried first, so a text that reads as 0x-hex is not looked up as a
    // symbol.
    if (auto address = hex_address(text))
        return *address;
    // range->end is one past the symbol's last byte: for a symbol from 0x100 up to 0x120, START
    // gives 0x100 and END gives 0x11f.
    if (auto range = symbols.range_of(text))
        return last ? range->end - 1 : range->start;
    throw DebugSetupError("--trace-exec-range: " + scenario::shown_word(text)
        + " is neither a 0x-hex address nor a symbol of the image");
}

// Turns a duration into cycles of this board, and names the option in the error, since the
// parser's own message cannot know which one was wrong.
board::Cycles trace_time(const board::Board& board, const char* option, const std::string& text)
{
    try {
        return board.cycles_from_seconds(scenario::parse_seconds(text));
    } catch (const scenario::ParseError& e) {
        throw DebugSetupError(std::string(option) + ": " + e.what());
    }
}

} // namespace

// Starts from the defaults of ExecTraceLimits and overwrites only what an option gives. Both ends
// of the address range are inclusive.
board::debug::ExecTraceLimits DebugSession::exec_trace_limits() const
{
    board::debug::ExecTraceLimits limits;
    const std::string& range = options_.trace_exec_range;
    if (!range.empty()) {
        const std::size_t dash = range.find('-');
        // The split is at the first dash. Without one, substr(0, npos) is the whole text and
        // serves as both ends, so a lone function name covers its first to its last byte and a
        // lone address just itself.
        const std::string first = range.substr(0, dash),
                          second = dash == std::string::npos ? first : range.substr(dash + 1);
        limits.start = range_end(symbols_, first, false);
        limits.end = range_end(symbols_, second, true);
        if (limits.end < limits.start)
            throw DebugSetupError(
                "--trace-exec-range: " + scenario::shown_word(range) + " ends before it starts");
    }
    if (!options_.trace_exec_from.empty())
        limits.from = trace_time(board_, "--trace-exec-from", options_.trace_exec_from);
    if (!options_.trace_exec_to.empty())
        limits.to = trace_time(board_, "--trace-exec-to", options_.trace_exec_to);
    // The end time is exclusive, so equal times would trace nothing and are refused too. The
    // address check above lets equal ends pass, as they still cover one address.
    if (limits.to <= limits.from)
        throw DebugSetupError("--trace-exec-to must come after --trace-exec-from");
    return limits;
}

void DebugSession::start_exec_trace()
{
    // Worked out before the file is opened, so a bad range or time is reported first.
    const board::debug::ExecTraceLimits limits = exec_trace_limits();
    exec_trace_file_ = std::make_unique<scenario::OptionFile>("--trace-exec", options_.trace_exec);
    exec_trace_
        = std::make_unique<board::debug::ExecTrace>(board_, symbols_, exec_trace_file_->file(), limits);
}

// Connects the server both ways: the board gets it as its debug agent, and its callbacks lead back
// into this session, which therefore has to stay at the same address while the server lives.
void DebugSession::start_gdb_server()
{
    server_ = std::make_unique<board::debug::GdbServer>(board_, *options_.gdb_port);
    board_.set_debug_agent(server_.get());
    server_->set_killed([this] { end_from_inside(); });
    server_->set_halt_listener([this](const board::Halt& halt) { halted(halt); });
    input_commands_ = std::make_unique<InputMonitorCommands>(board_, *server_);
    start_reverse_execution();
    // Prints the server's own port and not the option's, which may be 0. The flush lets a tool
    // that waits for this line see it at once.
    std::fprintf(stderr, "s3cev40-sim: gdb server listening on 127.0.0.1:%d\n", server_->port());
    std::fflush(stderr);
    // The run has not begun yet, so this request holds the core at reset until gdb continues it.
    if (!options_.gdb_continue)
        board_.request_halt({ board::Halt::START });
}

// Checkpoints every half second of virtual time: a step back re-runs at most that much.
void DebugSession::start_reverse_execution()
{
    constexpr double CHECKPOINT_SECONDS = 0.5;
    const unsigned megabytes = options_.reverse_memory_mb.value_or(DebugOptions::DEFAULT_REVERSE_MEMORY_MB);
    if (megabytes == 0)
        return;
    // Serves as a test of the core: it asks for no limit, and a false return means the core cannot
    // take instruction limits, which reverse execution needs. That is an error only when
    // --reverse-memory was given; with the default size, gdb simply goes without.
    if (!board_.cpu().set_instruction_limit(board::Cpu::NO_INSTRUCTION_LIMIT)) {
        if (options_.reverse_memory_mb)
            throw DebugSetupError("--reverse-memory: reverse execution needs --cpu interpreter");
        return;
    }
    // The shift turns megabytes into bytes, 256 into 268435456. The widening comes first because
    // 4096 << 20 is already 2^32, too big for a 32-bit unsigned.
    server_->enable_reverse(std::size_t { megabytes } << 20, board_.cycles_from_seconds(CHECKPOINT_SECONDS));
}

// Standard error hears of every halt but gdb's steps, with where and when.
void DebugSession::halted(const board::Halt& halt)
{
    // Kinds not listed give a null `why` and print nothing. Halt::START is one of them, so the
    // wait at reset is silent here.
    const char* why = halt.kind == board::Halt::BREAKPOINT ? "at a breakpoint"
        : halt.kind == board::Halt::WATCHPOINT             ? "at a watchpoint"
        : halt.kind == board::Halt::INTERRUPT              ? "by gdb"
        : halt.kind == board::Halt::FAULT                  ? "at a fault (--stop-on-fault)"
        : halt.kind == board::Halt::HISTORY_START          ? "at the oldest point kept for reverse execution"
                                                           : nullptr;
    if (!why)
        return;
    std::fprintf(stderr, "s3cev40-sim: halted %s at 0x%08x %s, virtual %.6f s\n", why, board_.pc(),
        symbols_.describe(board_.pc()).c_str(), board_.seconds_from_cycles(board_.now()));
    std::fflush(stderr);
}

void DebugSession::run_ended(int status, const std::string& why)
{
    // With no gdb attached the line on standard error is left out as well, as it only says what
    // gdb is told.
    if (!server_ || !server_->attached())
        return;
    std::fprintf(
        stderr, "s3cev40-sim: %s; gdb is told the board exited with status %d\n", why.c_str(), status);
    std::fflush(stderr);
    server_->run_ended(status, why);
}

DebugSession::~DebugSession()
{
    // The board holds a plain pointer to server_, which is destroyed right after this body, so it
    // is cleared first. The board itself must outlive the session.
    board_.set_debug_agent(nullptr);
}

void DebugSession::attach_window(frontend::BoardWindow& window)
{
    if (!server_)
        return;
    // While gdb holds the core, this callback keeps the window alive: it handles events and
    // repaints. A false return from handle_events means the window was closed, and the process
    // ends from here. The window is captured by reference, so it must outlive these callbacks.
    server_->set_idle([this, &window] {
        window.set_halted(true);
        if (!window.handle_events(0))
            end_from_inside();
        window.redraw_if_changed();
    });
    server_->set_resumed([&window] { window.set_halted(false); });
    // Registered although it only refuses, so that gdb's user learns why the speed cannot change.
    server_->add_monitor_command("speed",
        { "speed full|real", "(headless only: the window runs in real time)",
            [](const std::string&) -> std::string {
                throw std::invalid_argument("the window always runs in real time");
            } });
}

void DebugSession::attach_loop(scenario::HostLoop& loop)
{
    if (!server_)
        return;
    loop.allow_speed_changes();
    // The wall clock went on while the core stood still; without this, a real-time run would take
    // that time for a delay to catch up.
    server_->set_resumed([&loop] { loop.resync(); });
    server_->add_monitor_command("speed",
        { "speed [full|real]", "run at full speed or hold virtual time to the wall clock; alone, says which",
            [&loop](const std::string& arguments) {
                // An empty argument changes nothing and falls through to the answer, which is read
                // back from the loop and so tells the speed now in force.
                if (arguments == "full" || arguments == "real")
                    loop.set_realtime(arguments == "real");
                else if (!arguments.empty())
                    throw std::invalid_argument("usage: speed [full|real]");
                return std::string(loop.realtime() ? "real time\n" : "full speed\n");
            } });
}

// Under gdb a fault only halts: the message goes to the debugger and the process lives on. Without
// gdb it ends the process.
void DebugSession::fault(const board::ExceptionEntry& entry)
{
    if (server_) {
        server_->tell("s3cev40-sim: fault: " + faults_->describe(entry) + "\n");
        board_.request_halt({ board::Halt::FAULT, {}, entry.vector });
        return;
    }
    std::fprintf(stderr, "s3cev40-sim: stopped at the first fault (--stop-on-fault)\n");
    // A fault stop keeps its own status even when a file lost data (it is named).
    if (close_files_)
        close_files_(EXIT_FAULT);
    // std::exit does not destroy objects on the stack, so the files had to be closed above; this
    // flushes the C streams still open.
    std::fflush(nullptr);
    std::exit(EXIT_FAULT);
}

void DebugSession::end_from_inside()
{
    // With no close_files_ set there is nothing to check, which counts as kept.
    const bool kept = !close_files_ || close_files_(EXIT_OK);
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
    // Set before the work because closing a file below may throw: a second call then returns at
    // once and does not write the profile again.
    finished_ = true;
    if (profiler_) {
        // The profiler is finished before its results are read, and the file is closed last, when
        // a failed write can still be reported.
        profiler_->finish();
        profile_file_->file().write(profiler_->folded());
        std::fputs(profiler_->table(10).c_str(), stderr);
        profile_file_->finish();
    }
    if (irq_trace_file_)
        irq_trace_file_->finish();
    if (exec_trace_) {
        // The trace goes first, while its file is still open to take anything it has left to
        // write.
        exec_trace_->finish();
        exec_trace_file_->finish();
    }
}

} // namespace sim
