// The pacer after the host fell behind (a debugger held the board, a slow trace): virtual
// time gives the lag up and goes on with the wall clock instead of racing ahead.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "frontend/pacer.h"
#include "harness.h"

namespace {

TEST(Pacer, AfterFallingBehindItKeepsToTheWallClock)
{
    test::Harness harness;
    board::Board& board = harness.board();
    frontend::Pacer pacer(board);
    const board::Cycles start = board.now();
    // The host was away for far longer than the lag the pacer allows.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const auto wall_start = std::chrono::steady_clock::now();
    for (int slice = 0; slice < 20; ++slice) {
        pacer.catch_up(board::NEVER);
        std::this_thread::sleep_for(std::chrono::milliseconds(pacer.wait_ms()));
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
    const double ran = board.seconds_from_cycles(board.now() - start);
    // At most the allowed lag beyond the wall time that passed (a loose bound: a slow
    // machine only makes the board run less).
    EXPECT_LT(ran, wall + frontend::Pacer::MAX_LAG_SECONDS + 0.05) << "wall " << wall;
}

} // namespace
