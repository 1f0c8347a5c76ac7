// The command line of s3cev40-sim: every option with its help text and check, and the
// combinations that are refused with what to do instead.
#include "options.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <map>

#include "git_commit.h"
#include "scenario/board_setup.h"
#include "scenario/option_file.h"
#include "scenario/scenario.h"

namespace sim {

namespace {

// The keys are the words --cpu accepts: names() lists them for the check and cpu_kind() looks them
// up. The default in Options::cpu does not pass through that check, so it has to be a key here
// too.
const std::map<std::string, board::CpuKind> CORES = {
    { "interpreter", board::CpuKind::INTERPRETER },
    { "unicorn", board::CpuKind::UNICORN },
};
// Read in both directions: core_timing() goes from word to value, timing_name() from value to
// word. Options' own default for timing comes from here, so an Options object must not be built
// before this map is initialized.
const std::map<std::string, board::CoreTiming> TIMINGS = {
    { "fixed", board::CoreTiming::FIXED },
    { "arm7tdmi", board::CoreTiming::ARM7TDMI },
};

// CLI11 check of an option's text by the parser that later reads it; CLI11 puts the option's name in
// front of the message.
template <typename Parse> CLI::Validator parsed_check(Parse parse, const char* description)
{
    // A CLI11 validator answers with an empty string for good text and with the message for bad
    // text. The parsed value is thrown away and the text left as typed, so whoever needs the value
    // parses it again. Exceptions other than InputError pass through.
    return CLI::Validator(
        [parse](std::string& text) {
            try {
                parse(text);
            } catch (const scenario::InputError& e) {
                return std::string(e.what());
            }
            return std::string();
        },
        description);
}

CLI::Validator duration_check()
{
    return parsed_check([](const std::string& text) { scenario::parse_seconds(text); }, "DURATION");
}

CLI::Validator binary_image_check()
{
    return parsed_check([](const std::string& text) { parse_binary_image(text); }, "FILE@ADDRESS[,ENTRY]");
}

CLI::Validator pictures_check()
{
    // The word none is tested first, so it is accepted whether or not such a directory exists; a
    // directory of that name has to be given as ./none.
    return CLI::Validator(
        [](std::string& text) { return text == "none" ? std::string() : CLI::ExistingDirectory(text); },
        "DIR|none");
}

} // namespace

CLI::Validator whole_number_check(const std::string& what, long long low, long long high)
{
    // The validator takes the text by reference, and CLI11 converts what is left in it. The bounds
    // and the name are captured by value because the validator outlives this call. For the zoom
    // factor the description becomes 1..8, which the help shows beside the option.
    return CLI::Validator(
        [what, low, high](std::string& text) {
            try {
                // Written back plainly, so that CLI11 reads no octal or hexadecimal into it.
                text = std::to_string(scenario::parse_whole_number(text, low, high, what));
            } catch (const scenario::ParseError& e) {
                return std::string(e.what());
            }
            return std::string();
        },
        std::to_string(low) + ".." + std::to_string(high));
}

namespace {

// The words an option of named choices takes.
template <typename T> std::vector<std::string> names(const std::map<std::string, T>& choices)
{
    // A std::map iterates in key order, so TIMINGS yields arm7tdmi before fixed, whatever the
    // order of its initializer.
    std::vector<std::string> words;
    for (const auto& choice : choices)
        words.push_back(choice.first);
    return words;
}

// CLI11 keeps references to the fields bound here and writes them during the parse, so the Options
// object must outlive the parse and stay where it is. A field whose option is not given keeps its
// default.
void add_run_options(CLI::App& app, Options& options)
{
    // The file check runs on a word from the command line only; the default path in
    // options.firmware is not tested here.
    app.add_option("firmware", options.firmware, "firmware ELF image to run")->check(CLI::ExistingFile);
    app.add_flag("--headless", options.headless, "run without a window");
    // A vector option in CLI11 would otherwise go on taking the words that follow it: in "--script
    // a.scn fw.elf" the ELF would become a second script. With extra arguments off, each --script
    // takes one word and fw.elf stays the firmware.
    app.add_option("--script", options.scripts,
           "scenario script to run (headless); - reads commands typed on standard input. Given several "
           "times, the scripts run one after another, each on a fresh board from the same image; the exit "
           "status is the highest of theirs, and --uart-log, --record, --trace-mmio, --trace-irq, "
           "--trace-exec, --profile and --save-state write one file per script, the script's name added "
           "before the extension (--uart-log out/uart.log with t/blink.scn: out/uart.blink.log)")
        ->allow_extra_args(false);
    app.add_option("--junit", options.junit,
        "write a JUnit XML report of the --script files to FILE: a testcase each, a failure for exit status "
        "1 (an expectation failed), an error for 2 to 4, with the script's FILE:N: place and message");
    app.add_option(
        "--uart-log", options.uart_log, "write every byte the firmware sends on serial port 0 to FILE");
    app.add_option("--trace-mmio", options.trace_mmio, "write every device-register access to FILE");
    app.add_option("--max-time", options.max_time,
           "stop after this much virtual time (at most 100000h; headless default 600s, unless in real time "
           "or under gdb)")
        ->check(duration_check());
    app.add_option("--bounce", options.bounce,
           "make keys and buttons bounce for this long at each press/release (at most 100000h)")
        ->check(duration_check());
    app.add_flag("--no-idle-skip", options.no_idle_skip, "run polling loops instruction by instruction");
    app.add_flag("--block-timing", options.block_timing,
        "time the core by basic blocks (faster; interrupts wait for the end of a block)");
    app.add_flag("--step-timing", options.step_timing,
        "with --timing arm7tdmi: step and time every instruction on its own (slower; the reference the "
        "costs kept per instruction are held to)");
    // The help text takes the default from options.cpu while it still holds it, that is, before
    // the parse; --timing below does the same.
    app.add_option("--cpu", options.cpu, "the core that runs the firmware (default " + options.cpu + ")")
        ->check(CLI::IsMember(names(CORES)));
    app.add_option("--timing", options.timing,
           "how instructions take time: fixed (every one 21.9 cycles, the delay loop's average) or arm7tdmi "
           "(the core's cycle types on the memory controller's banks; our interpreter only) (default "
               + options.timing + ")")
        ->check(CLI::IsMember(names(TIMINGS)));
    app.add_flag("--all-reports", options.all_reports,
        "print every board report and fault line, not only the first 5 of each kind");
    app.add_option("--scale", options.scale, "window zoom factor")
        ->check(whole_number_check("the zoom factor", 1, 8));
}

void add_image_options(CLI::App& app, Options& options)
{
    // The check only proves that the text parses; options.bin keeps the text, and binary_image()
    // parses it again when the values are wanted.
    app.add_option("--bin", options.bin,
           "run a raw image instead of an ELF: FILE loaded at ADDRESS (in ROM, SDRAM or the internal SRAM) "
           "and started at ENTRY (default ADDRESS; odd for Thumb); addresses as 0x... or decimal")
        ->check(binary_image_check());
    app.add_option("--pictures", options.pictures,
           "the scale's five screen bitmaps (" + scenario::pictures_placed()
               + "): from DIR, or none; by default this build's, placed only for an image whose symbols "
                 "define "
               + scenario::PICTURES_SYMBOL + " (the scale's)")
        ->check(pictures_check());
    app.add_flag("--semihosting", options.semihosting,
        "serve ARM semihosting calls (SWI 0x123456 in ARM state, 0xAB in Thumb): SYS_WRITEC, SYS_WRITE0 and "
        "SYS_WRITE to standard output, SYS_EXIT and SYS_EXIT_EXTENDED end the run with the program's status");
}

// The defaults named in the help for --serial and --realtime are not stored in the fields. They
// depend on other options, so serial_mode() and held_to_wall_clock() work them out after the
// parse.
void add_host_options(CLI::App& app, Options& options)
{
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
    app.add_option("--load-state", options.load_state,
        "start from the snapshot in FILE (the whole board, its time and instruction count) instead of "
        "from reset; it must come from the same image");
    app.add_option("--save-state", options.save_state,
        "write a snapshot of the whole board to FILE when the run ends (the script's end or quit, "
        "--max-time, gdb's kill)");
}

// CLI11 quotes the offending word whole: its message is kept to a line or two.
scenario::InputError refused(const CLI::ParseError& e)
{
    std::string what = e.what();
    // Counted in bytes: a message of 1000 is cut to its first 300 and gets three dots, and the
    // hint about --help is added after the cut so that it is not lost.
    constexpr std::size_t LONGEST = 300;
    if (what.size() > LONGEST)
        what = what.substr(0, LONGEST) + "...";
    return scenario::InputError(what + "\nRun with --help for more information.");
}

// The same for the debugging options.
std::string debug_conflict(const Options& options)
{
    const DebugOptions& debug = options.debug;
    if (debug.gdb_full_speed && (!debug.gdb_port || !options.headless))
        return "--gdb-full-speed is for a headless run under gdb; add --headless and --gdb PORT";
    if (debug.gdb_full_speed && options.realtime)
        return "--gdb-full-speed and --realtime contradict each other; drop one";
    // A script of "-" counts here as well, since it also fills options.script.
    if (debug.gdb_full_speed && !options.script.empty())
        return "--gdb-full-speed is for a run without a script; a script file's run is at full speed already";
    if (debug.reverse_memory_mb && !debug.gdb_port)
        return "--reverse-memory sizes gdb's reverse execution; add --gdb PORT";
    // The range, from and to options only narrow a trace, so any one of them without a trace file
    // is refused.
    if (debug.trace_exec.empty()
        && !(debug.trace_exec_range.empty() && debug.trace_exec_from.empty() && debug.trace_exec_to.empty()))
        return "--trace-exec-range, --trace-exec-from and --trace-exec-to limit --trace-exec FILE; add it";
    return {};
}

// Two scripts whose per-script files would be the same; empty when there are none.
std::string same_script_names(const Options& options)
{
    // One script cannot clash with itself, and without per-script output equal names do no harm.
    if (options.scripts.size() < 2 || !options.writes_per_script_files())
        return {};
    std::map<std::string, std::string> by_name;
    for (const std::string& script : options.scripts) {
        // emplace leaves an existing entry alone, so seen points to the earlier script when the
        // name is taken. With --uart-log, a/blink.scn and b/blink.scn would both write the blink
        // log and are refused; so is the same script given twice.
        auto [seen, added] = by_name.emplace(scenario::script_name(script), script);
        if (!added)
            return "--script " + seen->second + " and " + script + " have the same name "
                + scenario::shown_word(seen->first) + ": their per-script files would be one; rename one";
    }
    return {};
}

// The same for several scripts and --junit.
std::string series_conflict(const Options& options)
{
    const bool several = options.scripts.size() > 1;
    // Typed commands are accepted only as the sole script and without --junit, wherever the "-"
    // stands among the scripts.
    for (const std::string& script : options.scripts)
        if (script == "-" && (several || !options.junit.empty()))
            return "--script - reads typed commands and runs alone; drop it or the other --script and "
                   "--junit";
    if (!options.junit.empty() && options.scripts.empty())
        return "--junit reports the results of --script FILE; add one";
    if (several && options.debug.gdb_port)
        return "--gdb serves one run; give one --script";
    return same_script_names(options);
}

// What to do instead when options do not go together; empty when they do.
std::string conflict(const Options& options)
{
    // Runs before the other checks because those look at options.script alone, which is the first
    // script: a "-" in second place would escape them. The first conflict found is the one
    // reported.
    if (std::string why = series_conflict(options); !why.empty())
        return why;
    if (!options.script.empty() && !options.headless)
        return "--script runs headless; add --headless";
    if (options.block_timing && options.debug.needs_exact_timing())
        return "--gdb, --trace-irq, --trace-exec and --profile need exact timing; drop --block-timing";
    if (std::string why = debug_conflict(options); !why.empty())
        return why;
    // The firmware field is never empty by default, so it cannot tell whether an ELF was named;
    // firmware_given can.
    if (!options.bin.empty() && options.firmware_given)
        return "--bin is the image to run; drop FIRMWARE.elf or --bin";
    if (!options.bin.empty() && options.debug.no_firmware)
        return "--no-firmware leaves an ELF image to the debugger; drop --bin";
    if ((!options.load_state.empty() || !options.save_state.empty())
        && options.cpu_kind() != board::CpuKind::INTERPRETER)
        return "--load-state and --save-state need our interpreter core; drop --cpu unicorn";
    // With a script the default for port 0 is none, so this is reached only when --serial stdio
    // was written out. Both would then read the same standard input.
    if (options.typed_script() && options.serial_mode() == "stdio")
        return "--script - reads commands from standard input; put serial port 0 on --serial pty or tcp:PORT";
    return {};
}

} // namespace

// An explicit --serial wins. Typed commands count as a script here, so "--script -" alone gives
// none.
std::string Options::serial_mode() const
{
    if (!serial.empty())
        return serial;
    return script.empty() ? "stdio" : "none";
}

bool Options::held_to_wall_clock() const
{
    if (realtime || typed_script())
        return true;
    // From here on only a headless run without a script is left; a window or a script file gets no
    // pacing unless --realtime asked for it.
    if (!headless || !script.empty())
        return false;
    // Under gdb the terminal does not matter: --headless --gdb PORT is paced even with input from
    // a pipe. Without gdb, the same headless run is paced on a terminal and runs freely when its
    // input is a pipe.
    return debug.gdb_port ? !debug.gdb_full_speed : ::isatty(STDIN_FILENO) != 0;
}

board::CpuKind Options::cpu_kind() const
{
    // at() throws std::out_of_range for a word that is no key. The IsMember check keeps such words
    // out of the command line; code that sets cpu itself has to keep to the keys.
    return CORES.at(cpu);
}

bool Options::writes_per_script_files() const
{
    // per_script_paths() hands out writable pointers and is therefore not const. The cast is sound
    // as long as this loop only reads through them.
    for (const std::string* path : const_cast<Options*>(this)->per_script_paths())
        if (!path->empty())
            return true;
    return false;
}

board::CoreTiming Options::core_timing() const
{
    return TIMINGS.at(timing);
}

// The inverse of core_timing(), by a search through the values. DEFAULT_TIMING has to be in
// TIMINGS: the "?" given for a value not found is no key, and core_timing() would throw on it.
std::string Options::timing_name(board::CoreTiming timing)
{
    for (const auto& named : TIMINGS) {
        if (named.second == timing)
            return named.first;
    }
    return "?";
}

std::optional<board::BinaryImage> Options::binary_image() const
{
    if (bin.empty())
        return std::nullopt;
    return parse_binary_image(bin);
}

board::BinaryImage parse_binary_image(const std::string& text)
{
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos || at == 0)
        throw scenario::InputError("--bin takes FILE@ADDRESS[,ENTRY], not " + scenario::shown_word(text));
    const std::string where = text.substr(at + 1);
    // The comma is looked for only after the @, so commas in the file name do no harm. Without
    // one, find gives npos, substr(0, npos) takes the whole rest, and the entry text is the same
    // as the address text.
    const std::size_t comma = where.find(',');
    const std::string address_text = where.substr(0, comma);
    const std::string entry_text = comma == std::string::npos ? address_text : where.substr(comma + 1);
    const std::optional<std::uint32_t> address = scenario::parse_unsigned32(address_text),
                                       entry = scenario::parse_unsigned32(entry_text);
    // Tested before the entry: without a comma both come from the same bad text, and the message
    // should speak of the address that was typed.
    if (!address)
        throw scenario::InputError("--bin: " + scenario::shown_word(address_text) + " is no address");
    if (!entry)
        throw scenario::InputError("--bin: " + scenario::shown_word(entry_text) + " is no entry address");
    return { text.substr(0, at), *address, *entry };
}

std::string version_text()
{
    return std::string("s3cev40-sim ") + S3CEV40_VERSION + " (git " + S3CEV40_GIT_COMMIT + ")";
}

std::optional<Options> parse_options(int argc, char** argv)
{
    // Declared before app, which holds references into it, and filled in place by the parse.
    Options options;
    CLI::App app { "s3cev40-sim: the scale's firmware on a virtual S3CEV40 board.\n"
                   "Without FIRMWARE.elf it runs the scale's image, "
        + scenario::firmware_elf_path() + "." };
    add_run_options(app, options);
    add_host_options(app, options);
    add_image_options(app, options);
    add_debug_options(app, options.debug);
    app.set_version_flag("--version", version_text(), "print the version and the git commit of this build");
    // The command list is taken from the registry that also serves the scripts, so a command added
    // there appears in the help.
    app.footer(
        "Scenario commands (one a line, # starts a comment; durations like 1.5s, 200ms, 5, up to 100000h;\n"
        "X 0..319, Y 0..239, LEVEL 0..15; a script at most 16 MB, an image 64 MB):\n"
        + scenario::all_commands().usage());
    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {
        // CLI11 ends the parse for --help and --version by throwing. Success derives from
        // ParseError, so its handler has to come first, or a request for help would be reported as
        // a refused command line. exit() prints the text.
        app.exit(e);
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        throw refused(e);
    }
    // This and the script below are derived from the parse and must be set before conflict(),
    // which reads both. The script stays empty when no --script was given.
    options.firmware_given = app.count("firmware") > 0;
    if (!options.scripts.empty())
        options.script = options.scripts.front();
    if (std::string why = conflict(options); !why.empty())
        throw scenario::InputError(why);
    return options;
}

} // namespace sim
