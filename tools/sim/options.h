// The command line of s3cev40-sim: its options, read by CLI11, and the checks of the ones
// that do not go together.
#pragma once

#include <CLI/CLI.hpp>

#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "debug_session.h"
#include "scenario/data_paths.h"

namespace sim {

struct Options {
    std::string firmware = scenario::firmware_elf_path();
    bool headless = false;
    std::string script; // the script of this run: the first --script, or one of several
    std::vector<std::string> scripts; // every --script, run one after another
    std::string junit; // --junit FILE
    std::string uart_log;
    std::string trace_mmio;
    std::string max_time;
    std::string bounce;
    bool no_idle_skip = false;
    bool block_timing = false;
    bool step_timing = false;
    std::string cpu = "interpreter";
    std::string timing = timing_name(board::DEFAULT_TIMING);
    int scale = 2;
    DebugOptions debug;
    // Serial port 0 and the host's side of a run.
    std::string serial; // empty: stdio, or none with a script
    std::string serial_charset = "auto";
    bool realtime = false;
    bool quiet = false;
    std::string record;
    // Snapshots: the state the run starts from, and the file its state goes to at its end.
    std::string load_state;
    std::string save_state;
    // Images: a raw file instead of the ELF, the screen bitmaps, semihosting.
    std::string bin; // FILE@ADDRESS[,ENTRY]; empty for the ELF image
    std::string pictures; // DIR or none; empty: the build's, when the image asks for them
    bool semihosting = false;
    bool firmware_given = false; // FIRMWARE.elf was on the command line
    bool all_reports = false;

    bool typed_script() const { return script == "-"; }
    bool script_file() const { return !script.empty() && !typed_script(); }
    // Several scripts, or --junit: each script runs on a fresh board and gets its result.
    bool script_series() const { return scripts.size() > 1 || !junit.empty(); }
    // The output files that a series of scripts writes once per script, given or not.
    std::vector<std::string*> per_script_paths()
    {
        return { &uart_log, &record, &trace_mmio, &save_state, &debug.trace_irq, &debug.trace_exec,
            &debug.profile };
    }
    bool writes_per_script_files() const;
    // Where serial port 0 goes: --serial, or stdio without a script and none with one.
    std::string serial_mode() const;
    // Held to the wall clock when asked for, when commands are typed, and headless without
    // a script when run by hand (standard input a terminal) or under gdb (unless
    // --gdb-full-speed).
    bool held_to_wall_clock() const;
    board::CpuKind cpu_kind() const;
    board::CoreTiming core_timing() const;
    static std::string timing_name(board::CoreTiming timing);
    // --bin's file, address and entry; nullopt without --bin.
    std::optional<board::BinaryImage> binary_image() const;
};

// "FILE@ADDRESS[,ENTRY]": the addresses in hexadecimal (0x...) or decimal, the entry by
// default the address. Throws scenario::InputError naming what is wrong.
board::BinaryImage parse_binary_image(const std::string& text);
// CLI11 check of an option that takes a whole number from `low` to `high` (decimal digits
// alone); the message names `what`.
CLI::Validator whole_number_check(const std::string& what, long long low, long long high);

// "s3cev40-sim VERSION (git COMMIT)", what --version prints.
std::string version_text();

// The options of the command line; nullopt after --help or --version, which it prints. Throws
// scenario::InputError for a command line that CLI11 refuses (its message cut to a line or
// two) or whose options do not go together.
std::optional<Options> parse_options(int argc, char** argv);

} // namespace sim
