// Durations in scenario scripts and options.
#include <gtest/gtest.h>

#include <cmath>

#include "scenario/recorder.h"
#include "scenario/scenario.h"

namespace {

TEST(Durations, TakeSecondsMillisecondsMicrosecondsMinutesAndHours)
{
    const std::pair<const char*, double> cases[] = {
        { "5", 5.0 },
        { "1.5s", 1.5 },
        { "200ms", 0.2 },
        { "250us", 250e-6 },
        { "2m", 120.0 },
        { "0.5h", 1800.0 },
        { "1.000000001s", 1.000000001 },
    };
    for (const auto& [text, seconds] : cases)
        EXPECT_DOUBLE_EQ(scenario::parse_seconds(text), seconds) << text;
    for (const char* bad : { "", "m", "5 s", "5min", "-1s", "1d", "nan" })
        EXPECT_THROW(scenario::parse_seconds(bad), scenario::ParseError) << bad;
}

// A recorded wait reads back as the cycles it was written for, to the cycle, at the
// clock rates the firmware runs at.
TEST(Durations, RecordedWaitsReadBackToTheCycle)
{
    const std::uint32_t rates[] = { 8000000, 60000000, 64000000, 66000000 };
    const board::Cycles counts[] = { 1, 7, 32, 63999999, 64000001, 123456789013 };
    for (std::uint32_t hz : rates) {
        for (board::Cycles cycles : counts) {
            const std::string text = scenario::exact_seconds(cycles, hz);
            SCOPED_TRACE(text);
            EXPECT_EQ(static_cast<board::Cycles>(std::llround(scenario::parse_seconds(text) * hz)), cycles)
                << cycles << " cycles at " << hz << " Hz";
        }
    }
}

} // namespace
