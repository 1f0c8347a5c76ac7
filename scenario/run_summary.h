// The line a headless run ends with on standard error.
#pragma once

#include <chrono>

#include "board/board.h"

namespace scenario {

// "virtual 12.345 s, wall 0.123 s, 12345678 instructions", the wall time counted from
// `start`.
void print_run_summary(const board::Board& board, std::chrono::steady_clock::time_point start);

} // namespace scenario
