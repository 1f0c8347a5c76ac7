// Reports kept to a few of each kind, so that an image that runs wild cannot fill the
// terminal (or block on a full pipe): the first SHOWN_PER_KIND distinct reports of a kind
// are shown in full, the rest are counted, and the end of the run gets one line a kind
// saying how many were not shown and where the first and the last of them were.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/bus/services.h"

namespace board {

class ReportLimiter {
public:
    static constexpr int SHOWN_PER_KIND = 5;

    // Every report shown (--all-reports).
    void show_all(bool all) { all_ = all; }
    // Whether a new report of `kind` is to be shown; when it is not, it is counted with its
    // address (the address accessed for UNKNOWN_ADDRESS, else the PC).
    bool admit(ReportKind kind, std::uint32_t address);
    // One line a kind that had reports not shown ("3 more faults, not shown: ..."), without
    // a prefix; nothing when all were shown.
    std::vector<std::string> summary() const;

private:
    struct Tally {
        int shown = 0;
        std::uint64_t hidden = 0;
        std::uint32_t first = 0, last = 0; // of the hidden ones
    };
    static constexpr std::size_t KINDS = static_cast<std::size_t>(ReportKind::OTHER) + 1;
    std::array<Tally, KINDS> tallies_ {};
    bool all_ = false;
};

} // namespace board
