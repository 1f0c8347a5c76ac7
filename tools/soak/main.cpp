// s3cev40-soak: random customer sessions on the virtual board, each run judged by the
// checker. Prints the figures of each seed; a failing seed's script is written out to
// replay it with s3cev40-sim.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>

#include "session.h"

namespace {

void print_figures(std::uint32_t seed, const soak::Figures& f, double wall_s, bool ok)
{
    std::printf("seed %u: virtual %.1f s (wall %.1f s), %d sessions, %d tickets checked, %d malformed, "
                "%d clock checks, %d traps, %d hangs, %llu instructions, serial digest %016llx: %s\n",
        seed, f.virtual_seconds, wall_s, f.sessions, f.tickets, f.malformed_tickets, f.clock_checks, f.traps,
        f.hangs, static_cast<unsigned long long>(f.instructions),
        static_cast<unsigned long long>(f.serial_digest), ok ? "ok" : "FAILED");
}

} // namespace

// Runs the seeds one after another and reports each as it ends. Returns 0 when all pass, 1 when at
// least one fails and 2 for a bad command line; main() adds 3 for an exception that escapes.
static int checked_main(int argc, char** argv)
{
    std::vector<std::uint32_t> seeds;
    int random_seeds = 0;
    double minutes = 3;
    std::string script_dir = ".";
    std::string cpu = "interpreter";
    // The names must match the --cpu check below, which is what guarantees that cores.at(cpu)
    // finds an entry.
    const std::map<std::string, board::CpuKind> cores
        = { { "interpreter", board::CpuKind::INTERPRETER }, { "unicorn", board::CpuKind::UNICORN } };
    CLI::App app { "s3cev40-soak: random customer sessions on the virtual S3CEV40, judged from what the "
                   "board shows and sends." };
    app.add_option("--seed", seeds, "run this seed (repeatable)");
    app.add_option("--random-seeds", random_seeds, "also run this many seeds drawn at random")
        ->check(CLI::NonNegativeNumber);
    app.add_option("--minutes", minutes, "virtual minutes per seed (default 3)")->check(CLI::PositiveNumber);
    app.add_option("--cpu", cpu,
           "the core: interpreter (default) or unicorn; the same seed gives the same "
           "figures, instructions and serial digest on both")
        ->check(CLI::IsMember({ "interpreter", "unicorn" }));
    app.add_option("--script-dir", script_dir, "where a failing seed's script is written (default .)");
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Asking for help also arrives here as an exception, but with exit status 0, so it is not
        // turned into a usage error.
        return app.exit(e) == 0 ? 0 : 2;
    }
    std::random_device entropy;
    // Drawn seeds go after the given ones and are printed with their figures, so a random run can
    // be repeated with --seed.
    for (int i = 0; i < random_seeds; ++i)
        seeds.push_back(entropy());
    if (seeds.empty()) {
        std::fprintf(stderr, "s3cev40-soak: give --seed N or --random-seeds N\n");
        return 2;
    }
    int failures = 0;
    for (std::uint32_t seed : seeds) {
        auto start = std::chrono::steady_clock::now();
        soak::SoakResult result;
        // An exception becomes a fault of this seed alone, and the remaining seeds still run. The
        // result then keeps its default figures and an empty script unless run_soak() had
        // returned.
        try {
            result = soak::run_soak(seed, minutes * 60, cores.at(cpu));
        } catch (const std::exception& e) {
            result.faults.push_back(std::string("the run stopped: ") + e.what());
        }
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // A seed passes only if it has no faults; the figures themselves decide nothing.
        bool ok = result.faults.empty();
        print_figures(seed, result.figures, wall, ok);
        if (ok)
            continue;
        ++failures;
        for (const std::string& fault : result.faults)
            std::printf("  %s\n", fault.c_str());
        std::string path = script_dir + "/soak-" + std::to_string(seed) + ".scn";
        // The first line is a script comment holding the command that produced the run. The
        // temporary stream closes at the end of the statement, so the file is complete before its
        // path is printed.
        std::ofstream(path) << "# s3cev40-soak --seed " << seed << " --minutes " << minutes << "\n"
                            << result.script;
        // The replay limit is one minute beyond the soak's length: the default 3 minutes give 240
        // s.
        std::printf(
            "  replay: s3cev40-sim --headless --max-time %gs --script %s\n", minutes * 60 + 60, path.c_str());
    }
    std::printf("%zu passed, %d failed\n", seeds.size() - failures, failures);
    return failures == 0 ? 0 : 1;
}

// No exception leaves the program: whatever escapes becomes a message and a status.
int main(int argc, char** argv)
{
    // Catches what the per-seed handler does not cover, such as a failure while drawing seeds or
    // building the option parser.
    try {
        return checked_main(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "s3cev40-soak: internal error: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "s3cev40-soak: internal error\n");
    }
    return 3;
}
