// Speed of the virtual board on the real image: emulated instructions per second for
// drawing code (lcd_clear, without idle skipping: every instruction runs), and virtual
// seconds per wall second for a firmware that idles at its start screen waiting for a key.
#include <chrono>
#include <cstdio>

#include "harness.h"

namespace {

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void busy_code()
{
    board::BoardConfig config = test::default_config();
    config.idle_skip = false;
    test::Harness h(config);
    h.call("sys_init");
    h.call("lcd_init");
    std::uint64_t before = h.board().instructions();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
        h.call("lcd_clear");
    double wall = seconds_since(start);
    double instructions = static_cast<double>(h.board().instructions() - before);
    std::printf("lcd_clear x10: %.0f instructions in %.3f s wall: %.1f M instructions/s\n", instructions,
        wall, instructions / wall / 1e6);
}

void idle_firmware(bool skip)
{
    board::BoardConfig config = test::default_config();
    config.idle_skip = skip;
    board::Board board(config);
    const double virtual_seconds = skip ? 600 : 20;
    auto start = std::chrono::steady_clock::now();
    board.run_until(board.cycles_from_seconds(virtual_seconds));
    double wall = seconds_since(start);
    std::printf(
        "idle at the start screen, idle skip %s: %.0f virtual s in %.3f s wall: %.0f virtual s per wall s, "
        "%.1f M instructions/s\n",
        skip ? "on " : "off", virtual_seconds, wall, virtual_seconds / wall,
        board.instructions() / wall / 1e6);
}

} // namespace

int main()
{
    busy_code();
    idle_firmware(true);
    idle_firmware(false);
}
