// 60 virtual seconds idle on each screen the firmware waits on (the start screen, the menu
// picture, the first fruit page, the weighing screen with nothing on the scale), idle
// skipping on: virtual seconds per wall second and guest instructions per wall second on
// each core, the two measured in turn on the same screens. Our core's figure is the median
// of several runs (the machine's speed drifts), with the fastest beside it; Unicorn, which
// takes seconds a screen, runs once.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "harness.h"
#include "scenario/scenario.h"

namespace {

constexpr double IDLE_SECONDS = 60;
// Runs of each screen on each core.
constexpr int INTERPRETER_RUNS = 9, UNICORN_RUNS = 1;

struct Screen {
    const char* name;
    const char* script; // from power-on to the screen, shown and idle
};

const Screen SCREENS[] = {
    { "start", "wait-text 10 110 \"2: Configurar \" x2 timeout 10s\nwait 1s\n" },
    { "menu",
        "wait-text 10 110 \"2: Configurar \" x2 timeout 10s\nkey 1 hold 50ms\n"
        "wait-text 20 200 \"Pulsa cualquier tecla para empezar\" timeout 10s\nkey 0 hold 50ms\nwait 4s\n" },
    { "fruit page",
        "wait-text 10 110 \"2: Configurar \" x2 timeout 10s\nkey 1 hold 50ms\n"
        "wait-text 20 200 \"Pulsa cualquier tecla para empezar\" timeout 10s\nkey 0 hold 50ms\nwait 4s\n"
        "key 0 hold 50ms\nwait-text 20 20 \"ELIJA PRODUCTO\" timeout 10s\nwait 1s\n" },
    { "weighing",
        "wait-text 10 110 \"2: Configurar \" x2 timeout 10s\nkey 1 hold 50ms\n"
        "wait-text 20 200 \"Pulsa cualquier tecla para empezar\" timeout 10s\nkey 0 hold 50ms\nwait 4s\n"
        "key 0 hold 50ms\nwait-text 20 20 \"ELIJA PRODUCTO\" timeout 10s\nwait 500ms\nkey 1 hold 50ms\n"
        "wait-text 30 120 \"PESO:\" x2 timeout 10s\nwait 1s\n" },
};

struct Measure {
    double wall, instructions;
};

Measure idle_on(const Screen& screen, board::CpuKind core)
{
    board::BoardConfig config = test::default_config();
    config.cpu = core;
    board::Board board(config);
    scenario::Runner runner(board, board::NEVER);
    auto lines = scenario::parse_script(scenario::all_commands(), screen.script, screen.name);
    if (runner.run(lines, screen.name) != 0)
        std::exit(1);
    std::uint64_t before = board.instructions();
    auto start = std::chrono::steady_clock::now();
    board.run_until(board.now() + board.cycles_from_seconds(IDLE_SECONDS));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return { wall, static_cast<double>(board.instructions() - before) };
}

// The median and the fastest of `runs` measurements.
struct Figures {
    Measure median, fastest;
};

Figures measure(const Screen& screen, board::CpuKind core, int runs)
{
    std::vector<Measure> all;
    for (int i = 0; i < runs; ++i)
        all.push_back(idle_on(screen, core));
    std::sort(all.begin(), all.end(), [](const Measure& a, const Measure& b) { return a.wall < b.wall; });
    return { all[all.size() / 2], all.front() };
}

} // namespace

int main()
{
    std::printf("%.0f virtual s idle on each screen, idle skip on; median of %d runs (ours) and %d "
                "(Unicorn), fastest in brackets:\n",
        IDLE_SECONDS, INTERPRETER_RUNS, UNICORN_RUNS);
    std::printf(
        "%-11s %-12s %10s %20s %16s\n", "screen", "core", "wall s", "x real time", "M instructions/s");
    idle_on(SCREENS[0], board::CpuKind::INTERPRETER); // a warm-up, not shown: the first run is slower
    for (const Screen& screen : SCREENS) {
        double speed[2];
        int i = 0;
        for (board::CpuKind core : { board::CpuKind::INTERPRETER, board::CpuKind::UNICORN }) {
            const bool ours = core == board::CpuKind::INTERPRETER;
            const Figures f = measure(screen, core, ours ? INTERPRETER_RUNS : UNICORN_RUNS);
            speed[i++] = IDLE_SECONDS / f.median.wall;
            std::printf("%-11s %-12s %10.3f %12.0f (%5.0f) %16.1f\n", screen.name,
                ours ? "interpreter" : "unicorn", f.median.wall, IDLE_SECONDS / f.median.wall,
                IDLE_SECONDS / f.fastest.wall, f.median.instructions / f.median.wall / 1e6);
        }
        std::printf("%-11s interpreter / unicorn: %.1f x\n", screen.name, speed[0] / speed[1]);
    }
}
