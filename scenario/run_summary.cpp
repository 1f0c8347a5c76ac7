// The line a headless run ends with: its virtual and wall time and its instructions.
#include "run_summary.h"

#include <cstdio>

namespace scenario {

void print_run_summary(const board::Board& board, std::chrono::steady_clock::time_point start)
{
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(stderr, "virtual %.3f s, wall %.3f s, %llu instructions\n",
        board.seconds_from_cycles(board.now()), wall, static_cast<unsigned long long>(board.instructions()));
}

} // namespace scenario
