// What a long polled wait costs: wall time of the firmware's timer3_delay_s(60) on the
// virtual board on each core with idle skipping on and off, and the guest instructions
// per second (run or skipped).
#include <chrono>
#include <cstdio>

#include "harness.h"

namespace {

constexpr std::uint32_t WAIT_SECONDS = 60;

void wait_a_minute(board::CpuKind core, bool idle_skip)
{
    board::BoardConfig config = test::default_config();
    config.cpu = core;
    config.idle_skip = idle_skip;
    test::Harness h(config);
    h.call("sys_init");
    h.call("timers_init");
    board::Board& board = h.board();

    board::Cycles start_cycles = board.now();
    std::uint64_t start_instructions = board.instructions();
    auto start = std::chrono::steady_clock::now();
    board.call("timer3_delay_s", { WAIT_SECONDS }, board.cycles_from_seconds(2.0 * WAIT_SECONDS));
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    double virtual_seconds = board.seconds_from_cycles(board.now() - start_cycles);
    double instructions = static_cast<double>(board.instructions() - start_instructions);
    std::printf("timer3_delay_s(%u), %-11s idle skip %-3s: %.6f virtual s in %.3f s wall, %.0f x real time, "
                "%.3g instructions run or skipped, %.1f M instructions/s\n",
        WAIT_SECONDS, core == board::CpuKind::INTERPRETER ? "interpreter" : "unicorn",
        idle_skip ? "on" : "off", virtual_seconds, wall, virtual_seconds / wall, instructions,
        instructions / wall / 1e6);
}

} // namespace

int main()
{
    for (board::CpuKind core : { board::CpuKind::INTERPRETER, board::CpuKind::UNICORN }) {
        wait_a_minute(core, true);
        wait_a_minute(core, false);
    }
}
