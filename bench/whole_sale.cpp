// The whole sale headless (bench/sale.scn: power-on to the ticket and back to the fruit
// page), one s3cev40-sim process per run with its start-up included: virtual seconds per
// wall second on each core, runs of the two cores taken in turn, and the median of each.
// Also the start-up alone: a process that loads the images and quits at once.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "process.h"

namespace {

constexpr int RUNS = 5;
const char* const CORES[] = { "interpreter", "unicorn" };

struct Run {
    double wall = 0, virtual_seconds = 0;
};

Run run_sim(const std::string& core, const std::string& script)
{
    auto start = std::chrono::steady_clock::now();
    test::Process sim({ S3CEV40_SIM, "--headless", "--quiet", "--cpu", core, "--script", script });
    int status = sim.wait_exit(std::chrono::minutes(5));
    Run run;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::smatch match;
    const std::string err = sim.err();
    if (status != 0 || !std::regex_search(err, match, std::regex(R"(virtual ([0-9.]+) s)"))) {
        std::fprintf(stderr, "%s run failed (%d): %s\n", core.c_str(), status, err.c_str());
        std::exit(1);
    }
    run.virtual_seconds = std::stod(match[1]);
    return run;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main()
{
    const std::string sale = S3CEV40_BENCH_DIR "/sale.scn";
    const std::string quit = "/tmp/bench_whole_sale_" + std::to_string(getpid()) + ".scn";
    std::ofstream(quit) << "quit\n";

    std::vector<double> start_up[2], sale_wall[2];
    double sale_virtual[2] = { 0, 0 };
    for (int i = 0; i < RUNS; ++i) {
        for (int core = 0; core < 2; ++core) {
            start_up[core].push_back(run_sim(CORES[core], quit).wall);
            Run run = run_sim(CORES[core], sale);
            sale_wall[core].push_back(run.wall);
            sale_virtual[core] = run.virtual_seconds;
        }
    }
    std::remove(quit.c_str());

    std::printf("whole sale headless, a process per run, median of %d:\n", RUNS);
    std::printf(
        "%-12s %12s %12s %14s %14s\n", "core", "start-up s", "sale wall s", "sale virtual s", "x real time");
    double speed[2];
    for (int core = 0; core < 2; ++core) {
        double wall = median(sale_wall[core]);
        speed[core] = sale_virtual[core] / wall;
        std::printf("%-12s %12.3f %12.3f %14.3f %14.0f\n", CORES[core], median(start_up[core]), wall,
            sale_virtual[core], speed[core]);
    }
    std::printf("interpreter / unicorn: %.2f x\n", speed[0] / speed[1]);
}
