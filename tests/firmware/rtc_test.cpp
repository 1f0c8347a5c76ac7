// The real-time clock driver on the virtual board: the start date, the calendar written
// and read in BCD, the second pass over a carry, the tick opened and closed, and a tick
// handler that reads the clock while the main program has the calendar open.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "board/core/cpu.h"
#include "harness.h"
#include "input_test_support.h"

namespace {

using Calendar = board::RealTimeClock::Calendar;

constexpr std::uint32_t RECORD = 0x0c090400; // a rtc_time_t in free SDRAM
constexpr std::uint32_t I_ISPC = 0x01e00024, PISR_TICK = 0x0c7fff70;
constexpr std::uint32_t BIT_TICK = 1u << 20, BIT_GLOBAL = 1u << 26;
constexpr std::uint32_t TICNT = 0x4c;
constexpr std::uint32_t COUNTER_SCRATCH = 0x0c090600;

// rtc_time_t: sec, min, hour, mday, wday, mon, year, one byte each.
std::vector<std::uint8_t> record_of(const Calendar& c)
{
    return { static_cast<std::uint8_t>(c.sec), static_cast<std::uint8_t>(c.min),
        static_cast<std::uint8_t>(c.hour), static_cast<std::uint8_t>(c.mday),
        static_cast<std::uint8_t>(c.wday), static_cast<std::uint8_t>(c.mon),
        static_cast<std::uint8_t>(c.year) };
}

std::string text_of(const std::vector<std::uint8_t>& r)
{
    return std::to_string(r[2]) + ":" + std::to_string(r[1]) + ":" + std::to_string(r[0]) + " "
        + std::to_string(r[3]) + "/" + std::to_string(r[5]) + "/" + std::to_string(r[6]) + " day "
        + std::to_string(r[4]);
}

class RtcDriver : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.call("sys_init");
        h.call("rtc_init");
    }

    board::RealTimeClock& rtc() { return h.board().rtc(); }
    std::uint32_t intmsk() { return h.board().interrupt_controller().mask(); }

    std::vector<std::uint8_t> gettime()
    {
        h.call("rtc_gettime", { RECORD });
        return h.board().read_bytes(RECORD, 7);
    }

    void puttime(const Calendar& c)
    {
        h.board().write_bytes(RECORD, record_of(c));
        h.call("rtc_puttime", { RECORD });
    }

    // 10 ms past a second of the clock: calls then fit before the next one, and a tick
    // handler that came with that second has returned.
    void run_past_a_second() { h.run_for_cycles(rtc().next_second() - h.board().now() + h.ms(10)); }

    test::Harness h;
};

bool named(const board::MmioAccess& access, const std::string& prefix)
{
    return access.name != nullptr && std::string(access.name).rfind(prefix, 0) == 0;
}

TEST_F(RtcDriver, InitWritesTheFixedStartDateInsideTheBracket)
{
    auto writes = h.register_writes_during([&] { h.call("rtc_init"); });
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        { "TICNT", 0x80 },
        { "RTCALM", 0 },
        { "RTCRST", 0 },
        { "RTCCON", 1 },
        { "BCDYEAR", 0x13 },
        { "BCDMON", 0x01 },
        { "BCDDAY", 0x01 },
        { "BCDDATE", 0x02 },
        { "BCDHOUR", 0 },
        { "BCDMIN", 0 },
        { "BCDSEC", 0 },
        { "ALMYEAR", 0 },
        { "ALMMON", 0 },
        { "ALMDAY", 0 },
        { "ALMHOUR", 0 },
        { "ALMMIN", 0 },
        { "ALMSEC", 0 },
        { "RTCCON", 0 },
    };
    EXPECT_EQ(writes, expected);
}

TEST_F(RtcDriver, AfterInitTheClockReadsTheStartDateWithASecondPass)
{
    int year_reads = 0, second_reads = 0;
    std::vector<std::uint8_t> record;
    for (const auto& access : h.accesses_during([&] { record = gettime(); })) {
        if (!access.write && named(access, "BCDYEAR"))
            ++year_reads;
        if (!access.write && named(access, "BCDSEC"))
            ++second_reads;
    }
    EXPECT_EQ(text_of(record), text_of(record_of({ 0, 0, 0, 1, 2, 1, 13 })));
    EXPECT_EQ(year_reads, 2) << "seconds at 0: every register read again";
    EXPECT_EQ(second_reads, 2);
}

TEST_F(RtcDriver, PutTimeWritesEachFieldInBcdAndReadsBackTheSame)
{
    run_past_a_second();
    const Calendar put { 5, 30, 14, 25, 3, 12, 24 };
    std::vector<std::pair<std::string, std::uint32_t>> calendar_writes;
    for (const auto& [name, value] : h.register_writes_during([&] { puttime(put); })) {
        if (name.rfind("BCD", 0) == 0 || name == "RTCCON")
            calendar_writes.push_back({ name, value & 0xff });
    }
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        { "RTCCON", 1 },
        { "BCDYEAR", 0x24 },
        { "BCDMON", 0x12 },
        { "BCDDAY", 0x25 },
        { "BCDDATE", 0x03 },
        { "BCDHOUR", 0x14 },
        { "BCDMIN", 0x30 },
        { "BCDSEC", 0x05 },
        { "RTCCON", 0 },
    };
    EXPECT_EQ(calendar_writes, expected);
    EXPECT_TRUE(rtc().calendar() == put);
    EXPECT_EQ(text_of(gettime()), text_of(record_of(put))) << "within the same second";
}

// The clock carries at every point from just before a rtc_gettime to just after it. Each
// read is whole: before the carry or after it, never hours of one and seconds of the other;
// a first pass that finds the seconds at 0 is followed by a second one.
TEST_F(RtcDriver, ACarryAnywhereDuringAReadGivesAWholeRecord)
{
    struct Case {
        Calendar before, after;
    };
    const Case cases[] = {
        { { 59, 59, 12, 1, 2, 1, 13 }, { 0, 0, 13, 1, 2, 1, 13 } },
        { { 59, 59, 23, 31, 7, 12, 99 }, { 0, 0, 0, 1, 1, 1, 0 } },
    };
    run_past_a_second();
    board::Cycles start = h.board().now();
    gettime();
    const board::Cycles call_length = h.board().now() - start;
    // About three instructions.
    const board::Cycles step = 3 * board::INSTRUCTION_TIME_NUMERATOR / board::INSTRUCTION_TIME_DENOMINATOR;

    for (const Case& c : cases) {
        int read_after = 0, read_before = 0;
        for (board::Cycles offset = 0; offset < call_length + 4 * step; offset += step) {
            // The carry comes `offset` cycles after the call starts, less a little lead.
            run_past_a_second();
            h.run_for_cycles(rtc().next_second() - h.board().now() - offset + 2 * step);
            rtc().set_calendar(c.before);
            int passes = 0;
            std::uint32_t first_seconds = 0xff;
            std::vector<std::uint8_t> record;
            for (const auto& access : h.accesses_during([&] { record = gettime(); })) {
                if (!access.write && named(access, "BCDSEC") && passes++ == 0)
                    first_seconds = access.value;
            }
            std::string got = text_of(record);
            if (got == text_of(record_of(c.after))) {
                ++read_after;
                EXPECT_EQ(first_seconds, 0u) << "offset " << offset;
                EXPECT_EQ(passes, 2) << "offset " << offset << ": seconds at 0, every register read again";
            } else {
                ++read_before;
                EXPECT_EQ(got, text_of(record_of(c.before))) << "offset " << offset << ": a torn record";
                EXPECT_EQ(passes, 1) << "offset " << offset;
            }
        }
        EXPECT_GT(read_before, 0) << "some carries came after the read";
        EXPECT_GT(read_after, 0) << "some carries came before the seconds were read";
    }
}

TEST_F(RtcDriver, OpenStartsATickOnceASecond)
{
    test::CountingIrqHandler handler(h.board(), { I_ISPC, BIT_TICK }, { COUNTER_SCRATCH, 0 });
    h.call("rtc_open", { test::CountingIrqHandler::ADDRESS, 0x7f });
    EXPECT_EQ(rtc().read(TICNT, 4), 0xffu);
    EXPECT_EQ(h.board().read_u32(PISR_TICK), test::CountingIrqHandler::ADDRESS);
    EXPECT_EQ(intmsk() & (BIT_TICK | BIT_GLOBAL), 0u);
    h.run_for_ms(3500);
    EXPECT_EQ(handler.entries(), 3u);
}

TEST_F(RtcDriver, AfterCloseNoTickReachesTheHandler)
{
    test::CountingIrqHandler handler(h.board(), { I_ISPC, BIT_TICK }, { COUNTER_SCRATCH, 0 });
    h.call("rtc_open", { test::CountingIrqHandler::ADDRESS, 0x7f });
    h.run_for_ms(1500);
    ASSERT_EQ(handler.entries(), 1u);
    h.call("rtc_close");
    EXPECT_EQ(rtc().read(TICNT, 4), 0u) << "tick off";
    EXPECT_TRUE(intmsk() & BIT_TICK) << "tick masked";
    EXPECT_EQ(h.board().read_u32(PISR_TICK), h.symbol("isr_TICK_dummy"));
    h.run_for_ms(3000);
    EXPECT_EQ(handler.entries(), 1u);
}

// An IRQ handler placed in free SDRAM that does what the application's tick handler does
// with the clock: rtc_gettime into a record of its own, then acknowledges the tick.
class ClockReadingTickHandler : public test::PlacedHandler {
public:
    static constexpr std::uint32_t ADDRESS = 0x0c091000;
    static constexpr std::uint32_t COUNTER = ADDRESS + COUNTER_OFFSET;

    // push {r0-r3, r12, lr}; sub sp, sp, #8; mov r0, sp; ldr r3, =rtc_gettime;
    // mov lr, pc; bx r3; ldr r0, =I_ISPC; mov r1, #BIT_TICK; str r1, [r0];
    // ldr r0, =counter; ldr r1, [r0]; add r1, r1, #1; str r1, [r0]; add sp, sp, #8;
    // pop {r0-r3, r12, lr}; subs pc, lr, #4
    ClockReadingTickHandler(board::Board& board, std::uint32_t rtc_gettime)
        : PlacedHandler(board, ADDRESS,
            { 0xe92d500f, 0xe24dd008, 0xe1a0000d, 0xe59f302c, 0xe1a0e00f, 0xe12fff13, 0xe59f0024, 0xe3a01601,
                0xe5801000, 0xe59f001c, 0xe5901000, 0xe2811001, 0xe5801000, 0xe28dd008, 0xe8bd500f,
                0xe25ef004, rtc_gettime, I_ISPC, COUNTER })
    {
    }
};

// Follows RTCCON bit 0 through the accesses: every calendar access must find it set.
std::vector<std::string> accesses_outside_the_bracket(const std::vector<board::MmioAccess>& accesses)
{
    bool open = false;
    std::vector<std::string> outside;
    for (const auto& access : accesses) {
        if (named(access, "RTCCON") && access.write)
            open = access.value & 1;
        if (named(access, "BCD") && !open)
            outside.push_back(std::string(access.name) + (access.write ? " W" : " R"));
    }
    return outside;
}

// A tick requested right after the main program sets RTCCON bit 0 runs a handler that reads
// the clock; it must neither close the main program's bracket early nor run inside it.
TEST_F(RtcDriver, ATickInsideTheBracketDoesNotBreakIt)
{
    struct Case {
        const char* function;
        Calendar record; // what rtc_puttime writes, or what the clock holds for rtc_gettime
    };
    const Case cases[] = {
        { "rtc_puttime", { 5, 30, 14, 25, 3, 12, 24 } },
        { "rtc_gettime", { 0, 0, 0, 1, 2, 1, 13 } }, // seconds 0: two passes in the bracket
    };
    ClockReadingTickHandler handler(h.board(), h.symbol("rtc_gettime"));
    auto prepare = [&](const Case& c) {
        h.call("rtc_init");
        h.call("rtc_open", { ClockReadingTickHandler::ADDRESS, 0x7f });
        run_past_a_second();
        h.board().write_bytes(RECORD, record_of(c.record));
        if (std::string(c.function) == "rtc_gettime")
            rtc().set_calendar(c.record);
    };
    for (const Case& c : cases) {
        // Where the bracket opens, from the call's start.
        prepare(c);
        board::Cycles start = h.board().now();
        board::Cycles opened = 0;
        for (const auto& access : h.accesses_during([&] { h.call(c.function, { RECORD }); })) {
            if (named(access, "RTCCON") && access.write && (access.value & 1)) {
                opened = access.when - start;
                break;
            }
        }

        prepare(c);
        std::uint32_t entries = handler.entries();
        std::size_t reports = h.board().reports().size();
        start = h.board().now();
        auto& intc = h.board().interrupt_controller();
        h.board().scheduler().at(start + opened + 1, [&] { intc.request(board::Irq::TICK); });
        std::vector<board::MmioAccess> accesses = h.accesses_during([&] {
            h.call(c.function, { RECORD });
            h.run_for_ms(1); // a tick still pending when the call returns is served now
        });
        EXPECT_EQ(handler.entries(), entries + 1) << c.function;
        EXPECT_EQ(accesses_outside_the_bracket(accesses), std::vector<std::string>()) << c.function;
        EXPECT_EQ(h.board().reports().size(), reports) << c.function << ": no calendar write was refused";
        EXPECT_TRUE(rtc().calendar() == c.record) << c.function;
        EXPECT_EQ(text_of(h.board().read_bytes(RECORD, 7)), text_of(record_of(c.record))) << c.function;
        EXPECT_FALSE(intmsk() & BIT_TICK) << c.function << ": the tick is unmasked again";
    }
}

} // namespace
