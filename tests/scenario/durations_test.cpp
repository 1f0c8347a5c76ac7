// Durations in scenario scripts and options.
#include <gtest/gtest.h>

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

} // namespace
