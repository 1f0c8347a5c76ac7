// The serial console's routines on the real image, through the UART model.
#include <gtest/gtest.h>

#include <climits>

#include "harness.h"

namespace {

constexpr std::uint32_t SCRATCH = 0x0c700000;

// gtest builds a new fixture, and so a new board, for each test: bytes that one test leaves unread
// cannot reach the next.
class UartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.call("sys_init");
        h.run_for_ms(10);
        h.clear_uart_output();
    }
    // Bytes still on their way when the call returns get 5 ms to leave, room for 57 bytes at 87.5
    // us each; the longest text here, "-2147483648", needs about 1 ms.
    std::string sent_by(const std::string& function, std::uint32_t arg)
    {
        h.clear_uart_output();
        h.call(function, { arg });
        h.run_for_ms(5);
        return h.uart_output();
    }
    void put_string(std::uint32_t address, const std::string& text)
    {
        std::vector<std::uint8_t> bytes(text.begin(), text.end());
        bytes.push_back(0);
        h.board().write_bytes(address, bytes);
    }
    test::Harness h;
};

TEST_F(UartTest, PutintPrintsEveryInt32)
{
    // INT32_MIN is the edge case: its magnitude does not fit in an int32, so a routine that simply
    // negates the value would fail on it.
    const std::pair<std::int32_t, const char*> cases[] = {
        { 0, "0" },
        { -5, "-5" },
        { 99999999, "99999999" },
        { INT32_MAX, "2147483647" },
        { INT32_MIN, "-2147483648" },
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(sent_by("uart0_putint", static_cast<std::uint32_t>(value)), text) << value;
    }
}

TEST_F(UartTest, PuthexPrintsLowerCaseWithoutLeadingZeros)
{
    EXPECT_EQ(sent_by("uart0_puthex", 0), "0");
    EXPECT_EQ(sent_by("uart0_puthex", 0xffffffff), "ffffffff");
    EXPECT_EQ(sent_by("uart0_puthex", 0xAB), "ab");
}

TEST_F(UartTest, PutsSendsBytesUnchanged)
{
    // The line feed would reveal an added carriage return, and 0xf3 a lost top bit.
    put_string(SCRATCH, "a\nb\xf3");
    EXPECT_EQ(sent_by("uart0_puts", SCRATCH), "a\nb\xf3");
}

TEST_F(UartTest, GetintAndGethexParseLinesAsTheConsoleDefines)
{
    // The carriage return counts as a digit, its code minus 48: "12\r" gives 12 * 10 + (13 - 48) =
    // 85. A lone "-" or an empty line gives 0.
    const std::pair<const char*, std::int32_t> ints[] = {
        { "12\n", 12 },
        { "-7\n", -7 },
        { "007\n", 7 },
        { "\n", 0 },
        { "-\n", 0 },
        { "12\r\n", 85 },
    };
    for (const auto& [line, value] : ints) {
        h.send_uart(line);
        EXPECT_EQ(static_cast<std::int32_t>(h.call("uart0_getint")), value) << line;
    }
    h.send_uart("ff\n");
    EXPECT_EQ(h.call("uart0_gethex"), 255u);
    h.send_uart("A\n");
    EXPECT_EQ(h.call("uart0_gethex"), 17u) << "upper-case letters count their code minus 48";
}

TEST_F(UartTest, LongLineStaysInsideTheBufferAndDropsTheExcess)
{
    // 255 characters and the NUL fill the 256 bytes exactly, so one byte more would change the
    // first 0xa5 of the guard.
    const std::uint32_t buffer = SCRATCH + 0x100;
    std::vector<std::uint8_t> guard(64, 0xa5);
    h.board().write_bytes(buffer + 256, guard);
    h.send_uart(std::string(10000, 'x') + "\nok\n");
    h.call("uart0_gets", { buffer });
    EXPECT_EQ(h.read_string(buffer), std::string(255, 'x'));
    EXPECT_EQ(h.board().read_bytes(buffer + 256, guard.size()), guard) << "nothing written beyond 256 bytes";
    h.call("uart0_gets", { buffer });
    EXPECT_EQ(h.read_string(buffer), "ok") << "the excess up to the line feed was dropped";
}

TEST_F(UartTest, GetintSurvivesALongLine)
{
    h.send_uart(std::string(10000, '1') + "\n5\n");
    h.call("uart0_getint"); // wraps; what matters is that it returns
    // Shows that the first call consumed its whole line: leftover ones would be parsed here
    // instead of the 5.
    EXPECT_EQ(h.call("uart0_getint"), 5u);
}

// Bytes typed while nobody reads fill the receive FIFO: with 16 bytes in it the count
// field reads 0 and only the full bit tells that bytes are waiting.
TEST_F(UartTest, GetcharReadsAFullReceiveFifo)
{
    h.send_uart("0123456789abcdefXYZ\n7\n");
    h.run_for_ms(30); // all of it has arrived; the FIFO holds the first 16, the rest overran
    // 0x10f keeps the full flag (bit 8) and the four count bits, which cannot hold 16.
    EXPECT_EQ(h.board().uart0().read(0x18, 4) & 0x10f, 0x100u) << "full, count field 0";
    std::string read;
    for (int i = 0; i < 16; ++i) {
        read += static_cast<char>(h.board().call("uart0_getchar", {}, h.ms(100)));
    }
    EXPECT_EQ(read, "0123456789abcdef");
}

TEST_F(UartTest, BytesLeaveAtTheLineRate)
{
    std::vector<board::Cycles> times;
    // 100 time stamps enclose 99 byte times, so the delay before the first byte does not matter.
    h.board().uart0().add_sink([&](std::uint8_t, board::Cycles when) { times.push_back(when); });
    put_string(SCRATCH, std::string(100, 'u'));
    h.call("uart0_puts", { SCRATCH });
    // 100 bytes take 8.75 ms on the line, so all have left after this.
    h.run_for_ms(20);
    ASSERT_EQ(times.size(), 100u);
    // 64 MHz / (16 x 35) = 114286 bit/s; ten bits a byte: 5600 MCLK cycles, 87.5 us.
    EXPECT_EQ(times.back() - times.front(), 99u * 5600u);
    EXPECT_NEAR(h.board().seconds_from_cycles(times.back() - times.front()), 99 * 10 / 114285.714, 1e-6);
}

} // namespace
