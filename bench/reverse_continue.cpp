// What going back costs: the firmware runs 10 virtual seconds from main (the menu comes
// up, a key is pressed and let go) with reverse execution's history kept, then a
// breakpoint at lcd_init, met once at the start, is reached by reverse-continue over the
// whole span; a reverse-stepi and the replay forward to the newest point are timed too.
// Then the same through gdb-multiarch and the simulator's gdb server, timed inside gdb.
#include <chrono>
#include <cstdio>
#include <stdexcept>

#include "board/debug/reverse_execution.h"
#include "files.h"
#include "gdb_client.h"
#include "harness.h"
#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void press_key(board::Board& board, int key, bool down)
{
    board.input(down ? "press" : "release", [&board, key, down] {
        if (down)
            board.keypad().press(key);
        else
            board.keypad().release(key);
    });
}

void through_gdb()
{
    // The menu, and its key ten seconds in: the keypad handler runs then.
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--script", test::menu_key_script("8.9s", "1s") });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        { "break isr_keypad", "continue", "monitor time", "break lcd_init",
            "python import time; start = time.time()", "reverse-continue",
            "python print('gdb reverse-continue back to lcd_init: %.3f s wall' % (time.time() - start))",
            "monitor time", "kill" });
    for (const char* line : { "virtual", "gdb reverse-continue" }) {
        for (std::size_t at = gdb.output.find(line); at != std::string::npos;
             at = gdb.output.find(line, at + 1))
            std::printf("  %s\n", gdb.output.substr(at, gdb.output.find('\n', at) - at).c_str());
    }
}

} // namespace

int main()
{
    constexpr double SPAN_SECONDS = 10;
    test::Harness h;
    board::Board& board = h.board();
    board::debug::ReverseExecution reverse(board, std::size_t { 256 } << 20, board.cycles_from_seconds(0.5));
    reverse.set_recording(true);
    const board::Cycles start = board.now();

    auto run_start = Clock::now();
    h.run_for_ms(3000);
    press_key(board, 1, true);
    h.run_for_ms(100);
    press_key(board, 1, false);
    board.run_until(start + board.cycles_from_seconds(SPAN_SECONDS));
    const double forward = seconds_since(run_start);
    const board::Cycles end = board.now();

    board.cpu().debug_points().add_breakpoint(h.symbol("lcd_init"));
    auto back_start = Clock::now();
    const board::Halt back = reverse.continue_back();
    const double back_wall = seconds_since(back_start);
    if (back.kind != board::Halt::BREAKPOINT || board.pc() != h.symbol("lcd_init"))
        throw std::runtime_error("reverse-continue did not stop at lcd_init");
    std::printf(
        "reverse-continue over %.3f virtual s (from %.3f s back to lcd_init at %.6f s): %.3f s wall\n",
        board.seconds_from_cycles(end - board.now()), board.seconds_from_cycles(end),
        board.seconds_from_cycles(board.now()), back_wall);

    auto step_start = Clock::now();
    reverse.step_back();
    std::printf("reverse-stepi there: %.3f s wall\n", seconds_since(step_start));

    board.cpu().debug_points().clear();
    auto replay_start = Clock::now();
    reverse.replay_forward(false);
    std::printf("replay forward to the newest point (%.3f s): %.3f s wall\n",
        board.seconds_from_cycles(board.now()), seconds_since(replay_start));
    std::printf("the run forward with history kept: %.3f s wall; %zu checkpoints, %.1f MB\n", forward,
        reverse.checkpoints().size(), static_cast<double>(reverse.checkpoints().bytes()) / (1 << 20));
    std::printf("through gdb:\n");
    through_gdb();
    return 0;
}
