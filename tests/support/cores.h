// The CPU cores a test runs on, and the two ways of timing them, as test parameters.
#pragma once

#include <string>
#include <vector>

#include "board/core/cpu.h"

namespace test {

inline std::vector<board::CpuKind> all_cores()
{
    return { board::CpuKind::INTERPRETER, board::CpuKind::UNICORN };
}

inline std::string core_name(board::CpuKind kind)
{
    switch (kind) {
    case board::CpuKind::INTERPRETER: return "Interpreter";
    case board::CpuKind::UNICORN: return "Unicorn";
    }
    return "Unknown";
}

// A core and its timing: by instruction (exact) or, on Unicorn, also by basic block (the
// interpreter always times every instruction).
struct CoreTiming {
    board::CpuKind core;
    bool exact;
};

inline std::vector<CoreTiming> all_core_timings()
{
    std::vector<CoreTiming> all;
    for (board::CpuKind core : all_cores()) {
        all.push_back({ core, true });
        if (core == board::CpuKind::UNICORN)
            all.push_back({ core, false });
    }
    return all;
}

inline std::string core_timing_name(const CoreTiming& c)
{
    return core_name(c.core) + (c.exact ? "ExactTiming" : "BlockTiming");
}

} // namespace test
