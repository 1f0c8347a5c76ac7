// The date and time dialogues on the virtual board: the prompts on serial port 0, the
// screens, what is written to the clock and when, and the entries that are refused with
// nothing written. Numbers are typed on the serial line before or while a dialogue runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "month_lengths.h"
#include "screen.h"

namespace {

using Calendar = board::RealTimeClock::Calendar;

// The tests go through run(), which feeds the typed numbers to the serial line, calls one firmware
// dialogue and returns a Dialogue with its result, its serial output and its timed writes to the
// calendar registers. The tests then compare that record with the calendar read beforehand, with
// the clock afterwards and with the frame buffer. Time is the board's virtual time throughout, so
// waits can be checked to within milliseconds. The fixture must initialise the system, the timers
// and the clock before a dialogue is called.
constexpr int X2 = 2;
// The three fields are prompted for in one piece and the typed digits are not echoed, so the whole
// output can be compared with a single string.
constexpr const char* DATE_PROMPTS = "\nIntroduzca nueva fecha\n  - Dia:   - Mes:   - A\xf1o (2 digitos): ";
constexpr const char* TIME_PROMPTS = "Introduzca nueva hora\n  - Hora:   - Minuto:   - Segundo: ";

// Packs two decimal digits into one byte, as the calendar registers hold them: 24 becomes 2 * 16 +
// 4 = 0x24. Valid for 0 to 99.
int bcd(int value)
{
    return (value / 10) * 16 + value % 10;
}

// One run of a dialogue: its result, what it sent, the writes to the calendar registers
// (name, value, virtual time in ms) and the times it started and ended.
struct Dialogue {
    struct Write {
        std::string name;
        std::uint32_t value;
        double ms;
    };
    std::uint32_t result = 0;
    std::string sent;
    std::vector<Write> clock_writes;
    double started_ms = 0, ended_ms = 0;

    // Returns the first write to the named register. A missing one is reported as a non-fatal
    // failure, and the value then returned is no two-digit BCD number, so the caller's comparison
    // fails too.
    std::uint32_t written(const std::string& name) const
    {
        for (const Write& w : clock_writes) {
            if (w.name == name) {
                return w.value;
            }
        }
        ADD_FAILURE() << name << " was not written";
        return 0xffffffff;
    }
};

class DateTimeDialogues : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.call("sys_init");
        h.call("timers_init");
        h.call("rtc_init");
        h.run_for_ms(100); // the start-up banner goes out
        h.clear_uart_output();
    }

    double now_ms() { return h.board().seconds_from_cycles(h.board().now()) * 1000; }

    // Runs `function` with `typed` arriving on the serial line `typing_ms` after it starts.
    Dialogue run(const char* function, const std::string& typed, double typing_ms = 0)
    {
        // With no delay the numbers are already on the line when the dialogue starts. Otherwise a
        // board event delivers them while h.call is still running, which is how slow typing is
        // simulated.
        if (typing_ms == 0) {
            h.send_uart(typed);
        } else {
            // The text is captured by value, so the event does not depend on the caller's string
            // still existing when it fires.
            h.board().scheduler().at(
                h.board().now() + h.ms(typing_ms), [this, typed] { h.send_uart(typed); });
        }
        h.clear_uart_output();
        Dialogue d;
        // Both times are taken inside the recorded section, right around the call, so that the
        // drain below does not count towards the dialogue's duration.
        std::vector<board::MmioAccess> accesses = h.accesses_during([&] {
            d.started_ms = now_ms();
            d.result = h.call(function);
            d.ended_ms = now_ms();
        });
        h.run_for_ms(20); // the transmitter drains
        for (const board::MmioAccess& access : accesses) {
            // Keeps writes to registers whose names begin with BCD; reads and accesses without a
            // name are dropped. The name is tested first because strncmp must not be given a null
            // pointer.
            if (access.write && access.name && std::strncmp(access.name, "BCD", 3) == 0) {
                // Converted from cycles in the same way as now_ms(), so a write's time can be
                // subtracted from started_ms or ended_ms.
                d.clock_writes.push_back(
                    { access.name, access.value, h.board().seconds_from_cycles(access.when) * 1000 });
            }
        }
        d.sent = h.uart_output();
        return d;
    }

    Calendar clock() { return h.board().rtc().calendar(); }

    test::Harness h;
};

TEST_F(DateTimeDialogues, DateIsWrittenAtOnceKeepingTheTimeReadWhenTheScreenOpened)
{
    h.run_for_ms(10000);
    Calendar opened = clock();
    // The 20 seconds of typing separate the time when the screen opened from the time of the
    // write. The seconds expected below can therefore tell which of the two was stored.
    Dialogue d = run("cambiarFecha", "15\n6\n24\n", 20000);

    EXPECT_EQ(d.result, 1u);
    EXPECT_EQ(d.sent, DATE_PROMPTS);
    // Fatal, because front() and back() below need a list that is not empty.
    ASSERT_EQ(d.clock_writes.size(), 7u) << "one write of the whole calendar";
    EXPECT_EQ(d.written("BCDDAY"), 0x15u);
    EXPECT_EQ(d.written("BCDMON"), 0x06u);
    EXPECT_EQ(d.written("BCDYEAR"), 0x24u);
    // BCDDATE holds the day of the week. It is expected to keep its old value, not to follow the
    // new date.
    EXPECT_EQ(d.written("BCDDATE"), static_cast<std::uint32_t>(bcd(opened.wday)));
    EXPECT_EQ(d.written("BCDHOUR"), static_cast<std::uint32_t>(bcd(opened.hour)));
    EXPECT_EQ(d.written("BCDMIN"), static_cast<std::uint32_t>(bcd(opened.min)));
    EXPECT_EQ(d.written("BCDSEC"), static_cast<std::uint32_t>(bcd(opened.sec))) << "the typing time is lost";
    double typed_at = d.started_ms + 20000;
    EXPECT_NEAR(d.clock_writes.front().ms, typed_at, 50) << "written as soon as the year is read";
    // About three seconds of waiting follow the write before the dialogue returns.
    EXPECT_NEAR(d.ended_ms - d.clock_writes.back().ms, 3000, 200);

    Calendar now = clock();
    EXPECT_EQ(now.mday, 15);
    EXPECT_EQ(now.mon, 6);
    EXPECT_EQ(now.year, 24);

    test::Screen screen = test::Screen::frame_buffer(h);
    EXPECT_TRUE(screen.shows(120, 20, "FECHA ACTUAL"));
    EXPECT_TRUE(screen.shows(120, 40, "1", X2));
    // A double-size cell is 16 pixels wide, so this slash would reach x 171 while the month starts
    // at 170. The last argument ends the comparison where the next group begins.
    EXPECT_TRUE(screen.shows(155, 40, "/", X2, 170));
    EXPECT_TRUE(screen.shows(170, 40, "1", X2));
    EXPECT_TRUE(screen.shows(210, 40, "/", X2, 230));
    EXPECT_TRUE(screen.shows(230, 40, "13", X2));
    EXPECT_TRUE(screen.shows(75, 75, "INTRODUZCA FECHA POR UART"));
    EXPECT_TRUE(screen.shows(120, 95, "FECHA NUEVA"));
    EXPECT_TRUE(screen.shows(120, 125, "15", X2));
    EXPECT_TRUE(screen.shows(170, 125, "6", X2));
    EXPECT_TRUE(screen.shows(230, 125, "24", X2));
    EXPECT_TRUE(screen.shows(120, 155, "Cambiando fecha"));
}

TEST_F(DateTimeDialogues, TimeIsWrittenAfterCambiandoHoraKeepingTheDateReadWhenTheScreenOpened)
{
    Calendar opened = clock();
    Dialogue d = run("cambiarHora", "9\n5\n7\n");

    EXPECT_EQ(d.result, 1u);
    EXPECT_EQ(d.sent, TIME_PROMPTS);
    ASSERT_EQ(d.clock_writes.size(), 7u) << "one write of the whole calendar";
    EXPECT_EQ(d.written("BCDHOUR"), 0x09u);
    EXPECT_EQ(d.written("BCDMIN"), 0x05u);
    EXPECT_EQ(d.written("BCDSEC"), 0x07u);
    EXPECT_EQ(d.written("BCDDAY"), static_cast<std::uint32_t>(bcd(opened.mday)));
    EXPECT_EQ(d.written("BCDDATE"), static_cast<std::uint32_t>(bcd(opened.wday)));
    EXPECT_EQ(d.written("BCDMON"), static_cast<std::uint32_t>(bcd(opened.mon)));
    EXPECT_EQ(d.written("BCDYEAR"), static_cast<std::uint32_t>(bcd(opened.year)));
    // The new time is shown for a second, then "Cambiando hora", then the clock is set.
    EXPECT_GE(d.clock_writes.front().ms - d.started_ms, 1000);
    // The clock is set before the final wait of about two seconds, not at the very end.
    EXPECT_NEAR(d.ended_ms - d.clock_writes.back().ms, 2000, 200);

    // The seconds are not compared: the clock has run on for about two seconds since 7 was
    // written.
    Calendar now = clock();
    EXPECT_EQ(now.hour, 9);
    EXPECT_EQ(now.min, 5);

    test::Screen screen = test::Screen::frame_buffer(h);
    EXPECT_TRUE(screen.shows(120, 25, "HORA ACTUAL"));
    EXPECT_TRUE(screen.shows(120, 40, "0", X2));
    EXPECT_TRUE(screen.shows(165, 40, "0", X2));
    EXPECT_TRUE(screen.shows(75, 75, "INTRODUZCA HORA POR UART"));
    EXPECT_TRUE(screen.shows(120, 95, "HORA NUEVA"));
    EXPECT_TRUE(screen.shows(120, 125, "9", X2));
    EXPECT_TRUE(screen.shows(150, 125, ":", X2, 165));
    EXPECT_TRUE(screen.shows(165, 125, "5", X2));
    EXPECT_TRUE(screen.shows(195, 125, ":", X2, 210));
    EXPECT_TRUE(screen.shows(210, 125, "7", X2));
    EXPECT_TRUE(screen.shows(120, 155, "Cambiando hora"));
}

// In every month of a common and of a leap year: its last day is taken and written, the
// day after it is refused.
TEST_F(DateTimeDialogues, TakesEachMonthsLastDayAndRefusesTheDayAfter)
{
    for (const test::MonthLength& m : test::month_lengths()) {
        SCOPED_TRACE(m);
        // The day is put in front of this: for a 30-day month 6 the two runs start with "30\n6\n"
        // and "31\n6\n".
        std::string month_and_year = "\n" + std::to_string(m.month) + "\n" + std::to_string(m.year) + "\n";
        Dialogue last = run("cambiarFecha", std::to_string(m.days) + month_and_year);
        EXPECT_EQ(last.result, 1u);
        EXPECT_EQ(last.written("BCDDAY"), static_cast<std::uint32_t>(bcd(m.days)));
        EXPECT_EQ(last.written("BCDMON"), static_cast<std::uint32_t>(bcd(m.month)));
        Dialogue after = run("cambiarFecha", std::to_string(m.days + 1) + month_and_year);
        EXPECT_EQ(after.result, 0u);
        // Checked through the recorded writes, since the clock still holds the date accepted by
        // the run just before.
        EXPECT_TRUE(after.clock_writes.empty());
    }
}

struct Entry {
    const char* function;
    const char* typed;
    const char* what;
};

TEST_F(DateTimeDialogues, AcceptsEveryDateAndTimeThatExists)
{
    // These sit on the edges of the ranges: year 0 stands for 2000, a leap year, and 99 is the
    // highest year accepted.
    const Entry entries[] = {
        { "cambiarFecha", "29\n2\n0\n", "29 February 2000" },
        { "cambiarFecha", "31\n12\n99\n", "the last day of the century" },
        { "cambiarFecha", "1\n1\n0\n", "the first day of the century" },
        { "cambiarHora", "23\n59\n59\n", "the last second of a day" },
        { "cambiarHora", "0\n0\n0\n", "midnight" },
    };
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        Dialogue d = run(e.function, e.typed);
        EXPECT_EQ(d.result, 1u);
        EXPECT_EQ(d.clock_writes.size(), 7u);
    }
}

TEST_F(DateTimeDialogues, RefusesWhatDoesNotExistWithNothingWrittenAndNoMessage)
{
    // Each entry has exactly one bad field, so a refusal can be put down to it. The values 256 and
    // 257 would pass as 0 and 1 if they were cut to a byte before the range check.
    const Entry entries[] = {
        { "cambiarFecha", "0\n1\n13\n", "day 0" },
        { "cambiarFecha", "1\n0\n13\n", "month 0" },
        { "cambiarFecha", "1\n13\n13\n", "month 13" },
        { "cambiarFecha", "1\n1\n100\n", "year 100" },
        { "cambiarFecha", "256\n1\n13\n", "day 256, whose low byte is 0" },
        { "cambiarFecha", "1\n257\n13\n", "month 257, whose low byte is 1" },
        { "cambiarFecha", "1\n1\n-1\n", "year -1" },
        { "cambiarHora", "24\n0\n0\n", "hour 24" },
        { "cambiarHora", "0\n60\n0\n", "minute 60" },
        { "cambiarHora", "0\n0\n60\n", "second 60" },
        { "cambiarHora", "256\n0\n0\n", "hour 256, whose low byte is 0" },
        { "cambiarHora", "0\n-1\n0\n", "minute -1" },
        { "cambiarHora", "0\n0\n-1\n", "second -1" },
    };
    Calendar before = clock();
    for (const Entry& e : entries) {
        SCOPED_TRACE(e.what);
        Dialogue d = run(e.function, e.typed);
        EXPECT_EQ(d.result, 0u);
        EXPECT_TRUE(d.clock_writes.empty());
        EXPECT_EQ(d.sent, std::strcmp(e.function, "cambiarFecha") == 0 ? DATE_PROMPTS : TIME_PROMPTS)
            << "all three numbers are asked for, and nothing follows";
        EXPECT_LT(d.ended_ms - d.started_ms, 1000) << "refused at once, without the waits";
        // The heading for the new value starts at y 95 in both dialogues, so a refused entry must
        // leave the screen empty from there down.
        EXPECT_TRUE(test::Screen::frame_buffer(h).blank(0, 95, 319, 239)) << "no new value shown";
    }
    // The seconds are left out because the clock keeps running during the thirteen refused runs.
    Calendar after = clock();
    EXPECT_EQ(after.mday, before.mday);
    EXPECT_EQ(after.mon, before.mon);
    EXPECT_EQ(after.year, before.year);
    EXPECT_EQ(after.hour, before.hour);
    EXPECT_EQ(after.min, before.min);
}

} // namespace
