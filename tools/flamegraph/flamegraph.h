// A flame graph of folded stacks (the lines --profile writes: "main;a;b 123"): each frame a
// box whose width is its share of all the cycles, its callers below it, drawn as SVG.
#pragma once

#include <cstdint>
#include <istream>
#include <map>
#include <stdexcept>
#include <string>

namespace flamegraph {

struct FoldedError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A frame and everything called from it; the same call path on several lines is one node.
struct Frame {
    std::uint64_t cycles = 0; // this frame's and its callees'
    std::map<std::string, Frame> callees; // by name, drawn in this order
};

// Reads folded stacks: one stack a line, frames split by ';', then a space and a count.
// Blank lines are skipped; a malformed line throws FoldedError naming its number.
Frame read_folded(std::istream& in);

struct Look {
    std::string title = "Flame graph";
    int width = 1200; // of the whole picture, in pixels
    int frame_height = 16;
};

// The SVG picture of the stacks under `root`: one <g> a frame with its <title> (name,
// cycles and share), <rect> and label; the whole run at the bottom, callees above.
std::string svg(const Frame& root, const Look& look = {});

} // namespace flamegraph
