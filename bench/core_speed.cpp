// Guest instructions per wall second of each core on the real image, idle skipping off so
// that every instruction runs: the drawing loop (lcd_clear), and two polling loops, the
// application's main loop on the menu picture (for (;;) machine(), flags read through
// calls) and timer 3's delay polling TCNTO3. The drawing loop once more with idle skipping
// on, where our core runs it compiled (nothing in it can be skipped). Last, a counted loop
// of our own that polls a flag through a call and goes round through either of two
// branches: no pass can be skipped (its counter changes every pass), so with idle skipping
// on it should run about as fast as with it off. The two cores are measured in turn.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "harness.h"
#include "scenario/scenario.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

board::BoardConfig config_for(board::CpuKind core, bool idle_skip = false)
{
    board::BoardConfig config = test::default_config();
    config.cpu = core;
    config.idle_skip = idle_skip;
    return config;
}

// Instructions per wall second while `work` runs.
double rate(board::Board& board, const std::function<void()>& work)
{
    std::uint64_t before = board.instructions();
    auto start = std::chrono::steady_clock::now();
    work();
    return static_cast<double>(board.instructions() - before) / seconds_since(start);
}

double drawing_with(board::CpuKind core, bool idle_skip)
{
    test::Harness h(config_for(core, idle_skip));
    h.call("sys_init");
    h.call("lcd_init");
    return rate(h.board(), [&] {
        for (int i = 0; i < 10; ++i)
            h.call("lcd_clear");
    });
}

double drawing(board::CpuKind core)
{
    return drawing_with(core, false);
}

double drawing_compiled(board::CpuKind core)
{
    return drawing_with(core, true);
}

double main_loop_on_the_menu(board::CpuKind core)
{
    board::Board board(config_for(core));
    scenario::Runner runner(board, board::NEVER);
    const char* script = "wait-text 10 110 \"2: Configurar \" x2 timeout 10s\nkey 1 hold 50ms\n"
                         "wait-text 20 200 \"Pulsa cualquier tecla para empezar\" timeout 10s\n"
                         "key 0 hold 50ms\nwait 4s\n";
    if (runner.run(scenario::parse_script(scenario::all_commands(), script, "menu"), "menu") != 0)
        std::exit(1);
    return rate(board, [&] { board.run_until(board.now() + board.cycles_from_seconds(5)); });
}

// The counted loop, in free SDRAM: r4 counts down from r0; each pass calls a function that
// reads a flag in memory, and goes back on an odd count through one branch, on an even one
// through another (as a loop with a "continue" does).
constexpr std::uint32_t COUNTED_LOOP = 0x0c0a0000, FLAG = COUNTED_LOOP + 0x100;
constexpr std::uint32_t COUNTED_PASSES = 12000000; // about 100 M instructions
constexpr std::uint32_t COUNTED_LOOP_CODE[] = {
    0xe92d4030, // push {r4, r5, lr}
    0xe1a04000, // mov r4, r0
    0xe59f5020, // ldr r5, =FLAG
    0xeb000005, // loop: bl read_flag
    0xe2544001, // subs r4, r4, #1
    0x0a000002, // beq out
    0xe3140001, // tst r4, #1
    0x1afffffa, // bne loop
    0xeafffff9, // b loop
    0xe8bd8030, // out: pop {r4, r5, pc}
    0xe5950000, // read_flag: ldr r0, [r5]
    0xe12fff1e, // bx lr
    FLAG,
};

double counted_loop_once(board::CpuKind core, bool idle_skip)
{
    test::Harness h(config_for(core, idle_skip));
    h.call("sys_init"); // the watchdog off
    board::Board& board = h.board();
    if (!board.cpu().write_memory(COUNTED_LOOP, COUNTED_LOOP_CODE, sizeof COUNTED_LOOP_CODE))
        std::exit(1);
    return rate(board, [&] { board.call(COUNTED_LOOP, { COUNTED_PASSES }, board.cycles_from_seconds(120)); });
}

// The two figures are compared with each other: each is the median of a few runs, the
// machine's speed drifting from one run to the next.
double counted_loop_with(board::CpuKind core, bool idle_skip)
{
    constexpr int RUNS = 5;
    std::vector<double> rates;
    for (int i = 0; i < RUNS; ++i)
        rates.push_back(counted_loop_once(core, idle_skip));
    std::sort(rates.begin(), rates.end());
    return rates[RUNS / 2];
}

double counted_loop(board::CpuKind core)
{
    return counted_loop_with(core, false);
}

double counted_loop_skipping(board::CpuKind core)
{
    return counted_loop_with(core, true);
}

double timer3_polling(board::CpuKind core)
{
    test::Harness h(config_for(core));
    h.call("sys_init");
    h.call("timers_init");
    return rate(h.board(), [&] { h.call("timer3_delay_s", { 5 }); });
}

} // namespace

int main()
{
    struct Loop {
        const char* name;
        double (*measure)(board::CpuKind);
    };
    const Loop loops[] = {
        { "drawing (lcd_clear x10)", drawing },
        { "the same, idle skipping on", drawing_compiled },
        { "main loop on the menu, 5 s", main_loop_on_the_menu },
        { "timer3_delay_s(5) polling", timer3_polling },
        { "counted loop through a call", counted_loop },
        { "the same, idle skipping on", counted_loop_skipping },
    };
    std::printf("%-28s %18s %18s %8s\n", "M guest instructions/s", "interpreter", "unicorn", "ratio");
    for (const Loop& loop : loops) {
        double interpreter = loop.measure(board::CpuKind::INTERPRETER);
        double unicorn = loop.measure(board::CpuKind::UNICORN);
        std::printf("%-28s %18.1f %18.1f %7.2fx\n", loop.name, interpreter / 1e6, unicorn / 1e6,
            interpreter / unicorn);
    }
}
