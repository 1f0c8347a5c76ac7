// The flame graph of folded stacks: each frame's box is as wide as its share of the
// cycles, sits on its caller's box and within it, siblings side by side; names are in
// the picture (escaped for XML); malformed lines are refused by number; the program
// writes the picture of a file.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>

#include "files.h"
#include "process.h"
#include "tools/flamegraph/flamegraph.h"

namespace {

// Turns folded stacks into a picture with read_folded and svg, then reads the boxes back out of
// the SVG text, so the checks are on geometry and not on exact markup. picture_of does the first
// half and boxes_of the second, keyed by name. STACKS feeds the width, nesting and program tests,
// and their expected numbers follow from its lines. The other tests look at escaped text and at
// the errors for bad input.
struct Box {
    double x = 0, y = 0, width = 0;
    std::string title;
};

// Every frame's box by its name (the names of the tests' stacks are unique).
std::map<std::string, Box> boxes_of(const std::string& svg)
{
    // Group 1 is the whole title, group 2 the name before its last bracketed part, groups 3 to 5
    // are x, y and width. The attributes must follow the title in just this order: if svg wrote
    // them otherwise, nothing would match and the map would come back empty, which the size checks
    // catch.
    static const std::regex frame(
        R"re(<g><title>(([^<]*) \([^<]*\))</title><rect x="([0-9.]+)" y="([0-9.]+)" width="([0-9.]+)")re");
    std::map<std::string, Box> boxes;
    for (std::sregex_iterator it(svg.begin(), svg.end(), frame), end; it != end; ++it) {
        const std::smatch& m = *it;
        // A second box of the same name would replace the first, so the map's size counts distinct
        // names.
        boxes[m[2]] = { std::stod(m[3]), std::stod(m[4]), std::stod(m[5]), m[1] };
    }
    return boxes;
}

std::string picture_of(const std::string& folded)
{
    std::istringstream in(folded);
    return flamegraph::svg(flamegraph::read_folded(in));
}

// 2000 cycles in all; "delay" is on two lines, which add up.
const char* const STACKS = "main;scan;debounce 300\n"
                           "main;scan 100\n"
                           "main;delay 200\n"
                           "\n"
                           "idle 1000\r\n"
                           "main;delay 400\n";

TEST(FlameGraph, WidthsAreSharesOfTheCycles)
{
    const std::map<std::string, Box> boxes = boxes_of(picture_of(STACKS));
    // Worked from STACKS: scan is 300 + 100 = 400, delay 200 + 400 = 600, main 400 + 600 = 1000,
    // and "all", the root box that no line names, adds idle's 1000.
    const std::map<std::string, double> cycles = { { "all", 2000 }, { "main", 1000 }, { "scan", 400 },
        { "debounce", 300 }, { "delay", 600 }, { "idle", 1000 } };
    ASSERT_EQ(boxes.size(), cycles.size());
    const double full = boxes.at("all").width;
    EXPECT_GT(full, 1000);
    for (const auto& [name, count] : cycles) {
        SCOPED_TRACE(name);
        ASSERT_EQ(boxes.count(name), 1u);
        // Shares are relative to the root box, so scan must be 400 / 2000 = 0.2 of it; the
        // tolerance takes up the rounding of printed numbers.
        EXPECT_NEAR(boxes.at(name).width / full, count / 2000, 1e-4);
        EXPECT_EQ(boxes.at(name).title.find(name + " (" + std::to_string(int(count)) + " cycles"), 0u);
    }
}

TEST(FlameGraph, EachFrameSitsOnItsCallerWithinItsWidthAndSiblingsDoNotOverlap)
{
    const std::map<std::string, Box> boxes = boxes_of(picture_of(STACKS));
    const std::pair<const char*, const char*> callee_of[] = { { "main", "all" }, { "idle", "all" },
        { "scan", "main" }, { "delay", "main" }, { "debounce", "scan" } };
    for (const auto& [callee, caller] : callee_of) {
        SCOPED_TRACE(std::string(callee) + " on " + caller);
        const Box &above = boxes.at(callee), &below = boxes.at(caller);
        EXPECT_LT(above.y, below.y); // callees higher up the picture
        // The step between debounce and scan serves as the row height, so every callee must sit
        // exactly one such row above its caller.
        EXPECT_EQ(above.y, below.y - (boxes.at("scan").y - boxes.at("debounce").y));
        EXPECT_GE(above.x, below.x - 1e-3);
        EXPECT_LE(above.x + above.width, below.x + below.width + 1e-3);
    }
    const std::pair<const char*, const char*> siblings[] = { { "main", "idle" }, { "delay", "scan" } };
    for (const auto& [left, right] : siblings) {
        const Box &a = boxes.at(left), &b = boxes.at(right);
        EXPECT_EQ(a.y, b.y);
        // Either order from left to right is accepted; only an overlap fails.
        EXPECT_TRUE(a.x + a.width <= b.x + 1e-3 || b.x + b.width <= a.x + 1e-3) << left << " and " << right;
    }
}

TEST(FlameGraph, NamesAreEscapedForXml)
{
    const std::string svg = picture_of("main;operator<<(a&b) 10\nmain;\"quoted\">x 10\n");
    EXPECT_NE(svg.find("<title>operator&lt;&lt;(a&amp;b) (10 cycles"), std::string::npos) << svg;
    EXPECT_NE(svg.find("<title>&quot;quoted&quot;&gt;x (10 cycles"), std::string::npos) << svg;
    // Searches the whole picture, so an unescaped name outside the title fails too.
    EXPECT_EQ(svg.find("operator<<"), std::string::npos);
}

TEST(FlameGraph, MalformedLinesAreRefusedByNumber)
{
    for (const char* line :
        { "main;a", "main;a x12", "main;a -5", "main;a 12.5", " 7", "main;a 123456789012345678901" }) {
        SCOPED_TRACE(line);
        // A good line comes first, so the number reported must be the bad line's own.
        std::istringstream in(std::string("main 1\n") + line + "\n");
        try {
            flamegraph::read_folded(in);
            ADD_FAILURE() << "accepted";
        } catch (const flamegraph::FoldedError& e) {
            EXPECT_NE(std::string(e.what()).find("line 2:"), std::string::npos) << e.what();
        }
    }
}

TEST(FlameGraphProgram, WritesThePictureOfAFileAndNamesABadLine)
{
    const std::string folded = test::temp_file("stacks.folded"), svg = test::temp_file("stacks.svg");
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // program reads it.
    std::ofstream(folded) << STACKS;
    test::Process good({ S3CEV40_FLAMEGRAPH, folded, svg });
    ASSERT_EQ(good.wait_exit(), 0) << good.err();
    EXPECT_EQ(boxes_of(test::read_file(svg)).size(), 6u) << test::read_file(svg);

    std::ofstream(folded) << "main 1\nmain;oops\n";
    test::Process bad({ S3CEV40_FLAMEGRAPH, folded });
    EXPECT_EQ(bad.wait_exit(), 2);
    EXPECT_NE(bad.err().find("line 2:"), std::string::npos) << bad.err();
}

} // namespace
