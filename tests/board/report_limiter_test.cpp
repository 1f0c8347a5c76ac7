// Board reports limited by kind: the first five distinct reports of each kind are printed
// as they always were, the rest are counted, and the summary says how many there were with
// the first and last address; every report is still kept for tests, and --all-reports
// (show_all) prints them all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/report_limiter.h"

namespace {

// An access no device model knows, counted by the address it named.
std::uint32_t unknown_address(int n)
{
    return 0x01f00000 + 4 * n;
}

TEST(ReportLimiter, ShowsFiveOfEachKindAndSumsUpTheRest)
{
    board::ReportLimiter limiter;
    const struct {
        board::ReportKind kind;
        int count;
    } kinds[] = {
        { board::ReportKind::UNKNOWN_ADDRESS, 12 },
        { board::ReportKind::CLOCK_OFF, 7 },
        { board::ReportKind::NOT_MODELLED, 5 },
        { board::ReportKind::OTHER, 6 },
    };
    std::vector<int> shown(4, 0);
    for (int n = 0; n < 12; ++n) {
        for (std::size_t k = 0; k < 4; ++k) {
            const board::ReportKind kind = kinds[k].kind;
            const std::uint32_t address
                = kind == board::ReportKind::UNKNOWN_ADDRESS ? unknown_address(n) : 0x0c100000 + 0x10 * n;
            if (n < kinds[k].count && limiter.admit(kind, address))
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
        ASSERT_TRUE(limited.admit(board::ReportKind::UNKNOWN_ADDRESS, unknown_address(n)));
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
