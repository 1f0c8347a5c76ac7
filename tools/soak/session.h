// Random customer sessions on one board: each session is a piece of scenario script,
// generated from the seed and run at once by the scenario runner, while a Checker
// judges what the board shows and sends. The pieces together are the script that
// replays the run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/core/cpu.h"
#include "checker.h"

namespace soak {

struct SoakResult {
    Figures figures;
    std::vector<std::string> faults;
    std::string script; // every command the run sent, replayable with s3cev40-sim --script
};

SoakResult run_soak(
    std::uint32_t seed, double virtual_seconds, board::CpuKind cpu = board::CpuKind::INTERPRETER);

} // namespace soak
