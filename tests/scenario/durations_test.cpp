// Durations and the other numbers of scenario scripts: the forms they take, their ranges,
// and what a script line with a bad one gets.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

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

std::string refusal(const std::string& text)
{
    try {
        scenario::parse_seconds(text);
    } catch (const scenario::ParseError& e) {
        return e.what();
    }
    return "accepted";
}

// Up to 100000 hours in any unit; beyond it, however many digits, a message that says so
// in a line.
TEST(Durations, ReachUpTo100000HoursAndNoFurther)
{
    EXPECT_DOUBLE_EQ(scenario::parse_seconds("100000h"), scenario::MAX_DURATION_SECONDS);
    EXPECT_DOUBLE_EQ(scenario::parse_seconds("6000000m"), scenario::MAX_DURATION_SECONDS);
    EXPECT_DOUBLE_EQ(scenario::parse_seconds("360000000000000us"), scenario::MAX_DURATION_SECONDS);
    EXPECT_DOUBLE_EQ(scenario::parse_seconds("000000000000000000000000001s"), 1.0);
    // A fraction too small for a double is no error: it is a duration of nothing.
    EXPECT_EQ(scenario::parse_seconds("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_GT(scenario::parse_seconds("1." + std::string(100000, '0') + "1"), 1.0 - 1e-12);
    const std::string too_long[] = { "100000.001h", "360000001", "6000001m", "360000000000001us",
        std::string(309, '9'), std::string(50000, '1') + "s", std::string(100000, '7') };
    for (const std::string& text : too_long) {
        const std::string message = refusal(text);
        EXPECT_NE(message.find("is longer than the longest duration, 100000h"), std::string::npos)
            << text.substr(0, 40) << ": " << message;
        EXPECT_LT(message.size(), 120u) << message;
    }
}

// Every field of a script command that takes a number, each given the numbers a user or a
// fuzzer may write: each must be refused with the script's file and line.
TEST(ScriptNumbers, EveryNumericFieldRefusesBadNumbersWithItsLine)
{
    struct Field {
        const char* before; // the line up to the number
        const char* after; // the rest of the line
        bool duration; // a fraction is allowed
    };
    const Field fields[] = {
        { "wait ", "", true },
        { "wait-uart \"x\" timeout ", "", true },
        { "key 1 hold ", "", true },
        { "button left hold ", "", true },
        { "wait-text 0 0 \"A\" timeout ", "", true },
        { "expect-text ", " 0 \"A\"", false },
        { "expect-text 0 ", " \"A\"", false },
        { "expect-text 0 0 \"A\" upto ", "", false },
        { "wait-text ", " 0 \"A\"", false },
        { "wait-text 0 ", " \"A\"", false },
        { "wait-text 0 0 \"A\" upto ", "", false },
        { "expect-pixel ", " 0 0", false },
        { "expect-pixel 0 ", " 0", false },
        { "expect-pixel 0 0 ", "", false },
        { "key ", "", false },
        { "press ", "", false },
        { "release ", "", false },
        { "expect-segs ", "", false },
    };
    const std::vector<std::string> bad = { "\"\"", "+1", "-1", "1e3", "0x10", "1,5", std::string(400, '9'),
        std::string(100000, '1'), "1" + std::string(100000, '0') + "ms" };
    const scenario::Registry commands = scenario::all_commands();
    for (const Field& field : fields) {
        std::vector<std::string> numbers = bad;
        if (!field.duration)
            numbers.push_back("1.5");
        for (const std::string& number : numbers) {
            const std::string line = field.before + number + field.after;
            SCOPED_TRACE(line.substr(0, 60));
            try {
                scenario::parse_script(commands, "# numbers\n" + line + "\n", "t.scn");
                ADD_FAILURE() << "accepted";
            } catch (const scenario::ParseError& e) {
                const std::string message = e.what();
                EXPECT_EQ(message.rfind("t.scn:2: ", 0), 0u) << message;
                EXPECT_LT(message.size(), 200u) << message;
            }
        }
    }
}

// The ends of each range are taken, one past them is refused.
TEST(ScriptNumbers, RangesAreTheScreensAndTheGreyLevels)
{
    const scenario::Registry commands = scenario::all_commands();
    const std::pair<std::string, bool> lines[] = {
        { "expect-pixel 319 239 15", true },
        { "expect-pixel 0 0 0", true },
        { "expect-pixel 00319 0 0", true },
        { "expect-pixel 320 0 0", false },
        { "expect-pixel 0 240 0", false },
        { "expect-pixel 0 0 16", false },
        { "expect-text 312 0 \"A\" upto 320", true },
        { "expect-text 312 0 \"A\" upto 321", false },
        { "expect-text 0 0 \"A\" upto 0", false },
        { "wait 0", true },
        { "wait 100000h", true },
        { "key 0 hold 0s", true },
    };
    for (const auto& [line, good] : lines) {
        bool parsed = true;
        try {
            scenario::parse_script(commands, line + "\n", "t.scn");
        } catch (const scenario::ParseError&) {
            parsed = false;
        }
        EXPECT_EQ(parsed, good) << line;
    }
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
