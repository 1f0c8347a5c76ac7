// Folded stacks into a tree of frames, and the tree into an SVG flame graph.
#include "flamegraph.h"

#include "board/util/xml_text.h"

#include <algorithm>
#include <cstdio>
#include <sstream>
#include <vector>

namespace flamegraph {

namespace {

constexpr int MARGIN = 10, TITLE_HEIGHT = 30, CHAR_WIDTH = 7;
// Frames narrower than this are left out: nothing could be seen or read in them.
constexpr double NARROWEST = 0.1;

// An empty name between two semicolons is kept as a frame; a semicolon at the end adds none.
std::vector<std::string> split_frames(const std::string& stack)
{
    std::vector<std::string> frames;
    std::istringstream in(stack);
    std::string frame;
    while (std::getline(in, frame, ';'))
        frames.push_back(frame);
    return frames;
}

// Adds the count to every frame on the path, so a frame's cycles include those of its callees.
// After "main;f 30" and "main;g 10" the root and main hold 40, f 30 and g 10.
void add_stack(Frame& root, const std::string& line, int number)
{
    // The last space separates the count, so frame names may contain spaces themselves.
    const std::size_t space = line.find_last_of(' ');
    const std::string count = space == std::string::npos ? "" : line.substr(space + 1);
    // 19 digits always fit in 64 bits, 20 may not: the limit keeps stoull from throwing its own
    // out_of_range instead of a FoldedError.
    const bool digits
        = !count.empty() && count.size() < 20 && count.find_first_not_of("0123456789") == std::string::npos;
    if (space == 0 || !digits)
        throw FoldedError("line " + std::to_string(number) + ": not 'frame;frame;... count': " + line);
    const std::uint64_t cycles = std::stoull(count);
    Frame* frame = &root;
    frame->cycles += cycles;
    for (const std::string& name : split_frames(line.substr(0, space))) {
        // Stacks that begin alike share these frames; a recursive call gets a frame of its own
        // below its caller.
        frame = &frame->callees[name];
        frame->cycles += cycles;
    }
}

// A warm colour that stays the same for a name from run to run.
std::string colour_of(const std::string& name)
{
    // 32-bit FNV-1a; std::hash does not promise equal values in different runs.
    std::uint32_t hash = 2166136261u;
    for (unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    char rgb[32];
    std::snprintf(
        rgb, sizeof rgb, "rgb(%u,%u,%u)", 205 + hash % 50, 80 + (hash >> 8) % 150, (hash >> 16) % 55);
    return rgb;
}

// The name cut to what fits in `width` pixels, with ".." where it was cut.
std::string label(const std::string& name, double width)
{
    // The 6 pixels are 3 on either side of the text. At width 50, 44 / 7 leaves 6 characters, so
    // "initialise" becomes "init..".
    const std::size_t fits = static_cast<std::size_t>(std::max(0.0, width - 6) / CHAR_WIDTH);
    if (name.size() <= fits)
        return name;
    return fits < 3 ? "" : name.substr(0, fits - 2) + "..";
}

// Counts frames too narrow to be drawn as well, so the picture may have empty rows at the top.
int depth_of(const Frame& frame)
{
    int deepest = 0;
    for (const auto& callee : frame.callees)
        deepest = std::max(deepest, depth_of(callee.second));
    return 1 + deepest;
}

class Drawing {
public:
    // The body needs the scale and the height, which the initialisers set first. With 40 cycles
    // and a width of 1200, a cycle is 1180 / 40 = 29.5 pixels.
    Drawing(const Frame& root, const Look& look)
        : look_(look)
        , total_(root.cycles)
        , scale_(root.cycles ? (look.width - 2.0 * MARGIN) / root.cycles : 0)
        , height_(TITLE_HEIGHT + depth_of(root) * look.frame_height + MARGIN)
    {
        start();
        draw("all", root, MARGIN, 0);
        out_ << "</svg>\n";
    }
    std::string text() const { return out_.str(); }

private:
    void start()
    {
        out_ << "<?xml version=\"1.0\" standalone=\"no\"?>\n"
             << "<svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" width=\"" << look_.width
             << "\" height=\"" << height_ << "\" font-family=\"monospace\" font-size=\"12\">\n"
             << "<rect x=\"0\" y=\"0\" width=\"" << look_.width << "\" height=\"" << height_
             << "\" fill=\"rgb(250,250,235)\"/>\n"
             << "<text x=\"" << look_.width / 2 << "\" y=\"20\" text-anchor=\"middle\" font-size=\"16\">"
             << board::xml_text(look_.title) << "</text>\n";
    }

    // Draws a frame, then its callees one row higher, side by side from the frame's left edge.
    // Cycles spent in the frame itself remain as the uncovered part on the right.
    void draw(const std::string& name, const Frame& frame, double x, int level)
    {
        const double width = frame.cycles * scale_;
        // Callees are no wider than their caller, so they can be dropped with it. A root without
        // cycles also ends here, before the division by total_.
        if (width < NARROWEST)
            return;
        // y grows downwards, so the root has the bottom row. With three levels of 16 pixels the
        // height is 88, and the rows start at 62, 46 and 30, the last just below the title.
        const int y = height_ - MARGIN - (level + 1) * look_.frame_height;
        const double share = 100.0 * frame.cycles / total_;
        char numbers[160];
        std::snprintf(numbers, sizeof numbers, "x=\"%.3f\" y=\"%d\" width=\"%.3f\" height=\"%d\"", x, y,
            width, look_.frame_height - 1);
        out_ << "<g><title>" << board::xml_text(name) << " (" << frame.cycles << " cycles, " << share
             << "%)</title><rect " << numbers << " fill=\"" << colour_of(name) << "\"/>";
        const std::string text = label(name, width);
        if (!text.empty())
            out_ << "<text x=\"" << x + 3 << "\" y=\"" << y + look_.frame_height - 4 << "\">"
                 << board::xml_text(text) << "</text>";
        out_ << "</g>\n";
        for (const auto& callee : frame.callees) {
            draw(callee.first, callee.second, x, level + 1);
            // Advances past callees that were too narrow to draw too, which keeps the later ones
            // in their true place.
            x += callee.second.cycles * scale_;
        }
    }

    const Look& look_;
    const std::uint64_t total_;
    const double scale_; // pixels a cycle
    const int height_;
    std::ostringstream out_;
};

} // namespace

Frame read_folded(std::istream& in)
{
    Frame root;
    std::string line;
    // Blank lines are counted though skipped, so the number in a FoldedError matches the input's
    // line.
    for (int number = 1; std::getline(in, line); ++number) {
        // A carriage return left after the count would make the line fail the digit check.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.find_first_not_of(" \t") != std::string::npos)
            add_stack(root, line, number);
    }
    return root;
}

std::string svg(const Frame& root, const Look& look)
{
    return Drawing(root, look).text();
}

} // namespace flamegraph
