// The watchdog model: its counter, its rate, and what it does when the count runs out.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "board/devices/watchdog.h"
#include "fake_services.h"

namespace {

using board::Cycles;
using board::Irq;

constexpr std::uint32_t WTCON = 0x0, WTDAT = 0x4, WTCNT = 0x8;
constexpr std::uint32_t ENABLE = 1u << 5, INTERRUPT = 1u << 2, RESET = 1u << 0;

class WatchdogModel : public ::testing::Test {
protected:
    Cycles now() { return services.scheduler().now(); }
    void run_to(Cycles t) { services.advance(t); }
    bool wdt_pending() { return (services.intc().pending() >> static_cast<int>(Irq::WDT)) & 1; }

    test::FakeServices services;
    board::Watchdog watchdog { services };
};

// After reset: enabled, reset on, prescaler 128 and division 16, 0x8000 counts to go.
TEST_F(WatchdogModel, AfterResetItResetsTheBoardOncePerPeriod)
{
    const Cycles period = 0x8000ull * 129 * 16;
    EXPECT_TRUE(watchdog.enabled());
    run_to(period / 2);
    EXPECT_EQ(watchdog.read(WTCNT, 4), 0x8000u - (period / 2) / (129 * 16));
    run_to(period - 1);
    EXPECT_EQ(services.board_resets, 0);
    run_to(period);
    EXPECT_EQ(services.board_resets, 1);
    EXPECT_TRUE(services.reported("watchdog timed out"));
    EXPECT_FALSE(wdt_pending()) << "interrupt off";
    EXPECT_EQ(watchdog.read(WTCNT, 4), 0x8000u) << "reloaded from WTDAT";
}

TEST_F(WatchdogModel, InterruptModeRequestsEveryPeriodAtTheChosenRate)
{
    struct Case {
        std::uint32_t clock_select;
        Cycles per_count;
    };
    const Case cases[] = { { 0, 16 }, { 1, 32 }, { 2, 64 }, { 3, 128 } };
    for (const Case& c : cases) {
        watchdog.write(WTDAT, 4, 100);
        watchdog.write(WTCNT, 4, 50);
        Cycles start = now();
        watchdog.write(WTCON, 4, ENABLE | INTERRUPT | (c.clock_select << 3)); // prescaler 0
        EXPECT_EQ(watchdog.cycles_per_count(), c.per_count);
        run_to(start + 50 * c.per_count - 1);
        EXPECT_FALSE(wdt_pending());
        run_to(start + 50 * c.per_count);
        EXPECT_TRUE(wdt_pending()) << "after WTCNT's 50 counts";
        services.intc().write(0x24, 4, 1u << static_cast<int>(Irq::WDT));
        run_to(start + 150 * c.per_count);
        EXPECT_TRUE(wdt_pending()) << "then every WTDAT counts";
        services.intc().write(0x24, 4, 1u << static_cast<int>(Irq::WDT));
    }
    EXPECT_EQ(services.board_resets, 0);
}

// A count of 0 times out one count later, and a WTDAT of 0 then every count: time moves
// on between time-outs, so running the events returns. Each time-out's interrupt request
// is stamped; two at one instant would mean the events never let time advance.
TEST(WatchdogCountOfZero, TimesOutOnceEveryCountAndTimeMovesOn)
{
    struct StampingServices : test::FakeServices {
        void interrupt_requested() override
        {
            Cycles at = scheduler().now();
            if (!requests.empty() && requests.back() == at)
                throw std::runtime_error("two time-outs at one instant");
            requests.push_back(at);
        }
        std::vector<Cycles> requests;
    };
    struct Case {
        std::uint32_t wtcnt, wtdat;
        std::vector<Cycles> timeouts; // in counts from the enable
    };
    const Case cases[] = {
        { 0, 0, { 1, 2, 3, 4 } },
        { 3, 0, { 3, 4, 5, 6 } },
        { 0, 2, { 1, 3, 5, 7 } },
    };
    for (const Case& c : cases) {
        StampingServices services;
        board::Watchdog watchdog { services };
        watchdog.write(WTCON, 4, 0);
        watchdog.write(WTDAT, 4, c.wtdat);
        watchdog.write(WTCNT, 4, c.wtcnt);
        watchdog.write(WTCON, 4, ENABLE | INTERRUPT); // prescaler 0, division 16
        const Cycles per_count = 16;
        std::vector<Cycles> expected;
        for (Cycles count : c.timeouts)
            expected.push_back(count * per_count);
        ASSERT_NO_THROW(services.advance(c.timeouts.back() * per_count)) << "WTCNT " << c.wtcnt;
        EXPECT_EQ(services.requests, expected) << "WTCNT " << c.wtcnt << ", WTDAT " << c.wtdat;
        EXPECT_EQ(services.scheduler().now(), c.timeouts.back() * per_count);
    }
}

// A write of WTDAT or WTCON (keeping the rate) between two counts keeps the count's phase:
// written at 2.5 counts, the next count still comes at 3 and the time-out at 10.
TEST_F(WatchdogModel, WritesBetweenCountsKeepTheirPhase)
{
    struct Case {
        const char* what;
        std::uint32_t offset, value;
    };
    const Case cases[] = {
        { "WTDAT", WTDAT, 200 },
        { "WTCON, the interrupt turned on", WTCON, ENABLE | INTERRUPT },
    };
    const Cycles per_count = 16; // prescaler 0, division 16
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        watchdog.write(WTCON, 4, 0);
        watchdog.write(WTDAT, 4, 100);
        watchdog.write(WTCNT, 4, 10);
        const Cycles start = now();
        watchdog.write(WTCON, 4, ENABLE | (c.offset == WTCON ? 0 : INTERRUPT));
        run_to(start + 5 * per_count / 2);
        EXPECT_EQ(watchdog.read(WTCNT, 4), 8u);
        watchdog.write(c.offset, 4, c.value);
        run_to(start + 3 * per_count - 1);
        EXPECT_EQ(watchdog.read(WTCNT, 4), 8u);
        run_to(start + 3 * per_count);
        EXPECT_EQ(watchdog.read(WTCNT, 4), 7u) << "the third count at 3 counts";
        run_to(start + 10 * per_count - 1);
        EXPECT_FALSE(wdt_pending());
        run_to(start + 10 * per_count);
        EXPECT_TRUE(wdt_pending()) << "the time-out at 10 counts";
        services.intc().write(0x24, 4, 1u << static_cast<int>(Irq::WDT));
    }
    EXPECT_EQ(services.board_resets, 0);
}

TEST_F(WatchdogModel, TurnedOffItHoldsItsCount)
{
    watchdog.write(WTCON, 4, 0);
    std::uint32_t held = watchdog.read(WTCNT, 4);
    run_to(now() + 100000000);
    EXPECT_EQ(watchdog.read(WTCNT, 4), held);
    EXPECT_EQ(services.board_resets, 0);
    EXPECT_EQ(services.scheduler().next_time(), board::NEVER);

    watchdog.write(WTCON, 4, 0x8021);
    watchdog.reset();
    EXPECT_EQ(watchdog.read(WTCON, 4), 0x8021u);
    EXPECT_EQ(watchdog.read(WTCNT, 4), 0x8000u);
}

} // namespace
