// Board reports limited by kind: the first five distinct reports of each kind are printed
// as they always were, the rest are counted, and the summary says how many there were with
// the first and last address; every report is still kept for tests, and --all-reports
// (show_all) prints them all.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "board/report_limiter.h"

namespace {

// A report of each kind as the bus and the devices word it, made distinct by `n`.
std::string unknown_access(int n)
{
    char text[128];
    std::snprintf(text, sizeof text, "read of 4 bytes at 0x%08x, which no device model knows (pc 0x0c100004)",
        0x01f00000 + 4 * n);
    return text;
}

TEST(ReportLimiter, ShowsFiveOfEachKindAndSumsUpTheRest)
{
    board::ReportLimiter limiter;
    const struct {
        std::string (*text)(int);
        int count;
    } kinds[] = {
        { unknown_access, 12 },
        { [](int n) { return "device " + std::to_string(n) + " accessed while its clock is off in CLKCON"; },
            7 },
        { [](int n) { return "setting " + std::to_string(n) + " is not modelled"; }, 5 },
        { [](int n) { return "MCLK changed to " + std::to_string(n) + " Hz"; }, 6 },
    };
    std::vector<int> shown(4, 0);
    for (int n = 0; n < 12; ++n) {
        for (std::size_t k = 0; k < 4; ++k) {
            if (n < kinds[k].count && limiter.admit_report(kinds[k].text(n), 0x0c100000 + 0x10 * n))
                ++shown[k];
        }
    }
    EXPECT_EQ(shown, std::vector<int>({ 5, 5, 5, 5 }));
    const std::vector<std::string> expected = {
        "7 more accesses to addresses no device model knows, not shown: the first at 0x01f00014, the last at "
        "0x01f0002c (--all-reports shows them all)",
        "2 more uses of devices whose clock is off, not shown: the first at pc 0x0c100050, the last at pc "
        "0x0c100060 (--all-reports shows them all)",
        "1 more other report, not shown: at pc 0x0c100050 (--all-reports shows it)",
    };
    EXPECT_EQ(limiter.summary(), expected);
}

TEST(ReportLimiter, FaultsAreAKindOfTheirOwnAndShowAllShowsEveryOne)
{
    board::ReportLimiter limited, all;
    all.show_all(true);
    for (int n = 0; n < 5; ++n)
        ASSERT_TRUE(limited.admit_report(unknown_access(n), 0));
    int shown = 0, shown_all = 0;
    for (std::uint32_t n = 0; n < 9; ++n) {
        shown += limited.admit(board::ReportKind::FAULT, 0x0c100040 + 4 * n);
        shown_all += all.admit(board::ReportKind::FAULT, 0x0c100040 + 4 * n);
    }
    EXPECT_EQ(shown, 5);
    EXPECT_EQ(shown_all, 9);
    EXPECT_TRUE(all.summary().empty());
    ASSERT_EQ(limited.summary().size(), 1u);
    EXPECT_EQ(limited.summary()[0],
        "4 more faults, not shown: the first at pc 0x0c100054, the last at pc 0x0c100060 (--all-reports "
        "shows "
        "them all)");
}

} // namespace
