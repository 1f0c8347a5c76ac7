// Board reports and fault lines are kept to the first five of each kind, so that an image
// that runs wild cannot flood standard error (a caller that does not read it would block
// the simulator on a full pipe): the first ones keep their text, and the end of the run
// says how many more there were, with the first and last address. --all-reports prints
// every one, as every run once did.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "assembled_image.h"
#include "sim_run.h"

namespace {

// The lines of `text` that contain `part`.
std::vector<std::string> lines_with(const std::string& text, const std::string& part)
{
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (line.find(part) != std::string::npos)
            found.push_back(line);
    return found;
}

// Reads 40 words one after the other where no device model is, then waits.
std::string reading_nowhere()
{
    return test::assemble_image("    .text\n    .global main\nmain:\n"
                                "    ldr r0, =0x01f00100\n    mov r2, #40\n"
                                "loop:\n    ldr r1, [r0], #4\n    subs r2, r2, #1\n    bne loop\n"
                                "    b .\n    .ltorg\n",
        "reading_nowhere");
}

// Twelve undefined instructions in a row, each returned from by its trap.
std::string twelve_faults()
{
    return test::assemble_image("    .text\n    .global main\nmain:\n"
                                "    ldr r1, =trap\n    ldr r0, =0x0c7fff04\n    str r1, [r0]\n"
                                "    .rept 12\n    .word 0xe7f000f0\n    .endr\n"
                                "    b .\n"
                                "trap:\n    movs pc, lr\n    .ltorg\n",
        "twelve_faults");
}

TEST(BoardReports, AWildImageGetsFiveAccessReportsAndOneLineForTheRest)
{
    const std::string elf = reading_nowhere();
    const std::string unknown = "which no device model knows";
    for (const char* core : { "interpreter", "unicorn" }) {
        SCOPED_TRACE(core);
        const std::string args = "--headless --max-time 10ms --cpu " + std::string(core) + " " + elf;
        test::SimRun all = test::run_sim(args + " --all-reports");
        test::SimRun limited = test::run_sim(args);
        ASSERT_EQ(all.status, 0) << all.err;
        ASSERT_EQ(limited.status, 0) << limited.err;
        const std::vector<std::string> every = lines_with(all.err, unknown);
        ASSERT_EQ(every.size(), 40u) << all.err;
        std::vector<std::string> shown = lines_with(limited.err, unknown);
        EXPECT_EQ(shown, std::vector<std::string>(every.begin(), every.begin() + 5));
        // The sixth and the last access, as the full run names them.
        std::smatch sixth, last;
        ASSERT_TRUE(std::regex_search(every[5], sixth, std::regex("at (0x[0-9a-f]{8})")));
        ASSERT_TRUE(std::regex_search(every[39], last, std::regex("at (0x[0-9a-f]{8})")));
        const std::string summary = "board: 35 more accesses to addresses no device model knows, not shown: "
                                    "the first at "
            + sixth[1].str() + ", the last at " + last[1].str() + " (--all-reports shows them all)";
        EXPECT_EQ(lines_with(limited.err, "more accesses"), std::vector<std::string> { summary })
            << limited.err;
        // The summary comes last, before the run's own line.
        const std::size_t at = limited.err.find(summary + "\nvirtual ");
        ASSERT_NE(at, std::string::npos) << limited.err;
        EXPECT_EQ(limited.err.find('\n', at + summary.size() + 1), limited.err.size() - 1) << limited.err;
        EXPECT_EQ(lines_with(all.err, "more accesses").size(), 0u);
    }
}

TEST(BoardReports, FaultLinesAreLimitedTheSameWay)
{
    const std::string elf = twelve_faults();
    for (const char* core : { "interpreter", "unicorn" }) {
        SCOPED_TRACE(core);
        const std::string args = "--headless --max-time 10ms --cpu " + std::string(core) + " " + elf;
        test::SimRun all = test::run_sim(args + " --all-reports");
        test::SimRun limited = test::run_sim(args);
        const std::vector<std::string> every = lines_with(all.err, "fault: undefined instruction");
        ASSERT_EQ(every.size(), 12u) << all.err;
        EXPECT_EQ(lines_with(limited.err, "fault: undefined instruction"),
            std::vector<std::string>(every.begin(), every.begin() + 5));
        std::smatch sixth, last;
        ASSERT_TRUE(std::regex_search(every[5], sixth, std::regex("pc (0x[0-9a-f]{8})")));
        ASSERT_TRUE(std::regex_search(every[11], last, std::regex("pc (0x[0-9a-f]{8})")));
        EXPECT_EQ(lines_with(limited.err, "more faults"),
            std::vector<std::string> { "s3cev40-sim: 7 more faults, not shown: the first at pc "
                + sixth[1].str() + ", the last at pc " + last[1].str() + " (--all-reports shows them all)" })
            << limited.err;
    }
}

} // namespace
