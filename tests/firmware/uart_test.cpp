// The serial console's routines on the real image, through the UART model.
#include <gtest/gtest.h>

#include <climits>

#include "harness.h"

namespace {

constexpr std::uint32_t SCRATCH = 0x0c700000;

class UartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.call("sys_init");
        h.run_for_ms(10);
        h.clear_uart_output();
    }
    std::string sent_by(const std::string& function, std::uint32_t arg)
    {
        h.clear_uart_output();
        h.call(function, { arg });
        h.run_for_ms(5);
        return h.uart_output();
    }
    test::Harness h;
};

TEST_F(UartTest, PutintPrintsEveryInt32)
{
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
    h.write_string(SCRATCH, "a\nb\xf3");
    EXPECT_EQ(sent_by("uart0_puts", SCRATCH), "a\nb\xf3");
}

TEST_F(UartTest, GetintAndGethexParseLinesAsTheConsoleDefines)
{
    const std::pair<const char*, std::int32_t> ints[] = {
        { "12\n", 12 },
        { "-7\n", -7 },
        { "007\n", 7 },
        { "\n", 0 },
        { "-\n", 0 },
        { "12\r\n", 12 },
        { "4\r", 4 },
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

// Every Enter ends a line: LF, CR or CR LF; LF CR is two line ends. A CR is never stored.
TEST_F(UartTest, GetsEndsALineAtLfCrOrCrLf)
{
    struct Step {
        std::string sent;
        std::vector<std::string> lines; // read after the bytes were sent
    };
    const std::pair<const char*, std::vector<Step>> cases[] = {
        { "LF", { { "4\n5\n", { "4", "5" } } } },
        { "CR", { { "4\r5\r", { "4", "5" } } } },
        { "CR LF", { { "4\r\n5\r\n", { "4", "5" } } } },
        { "LF CR", { { "4\n\r5\n", { "4", "", "5" } } } },
        { "CR LF LF", { { "4\r\n\n5\n", { "4", "", "5" } } } },
        { "lone CR at the end, its LF later", { { "4\r", { "4" } }, { "\n5\n", { "5" } } } },
        { "long line", { { std::string(300, 'x') + "\r\nok\r\n", { std::string(255, 'x'), "ok" } } } },
    };
    const std::uint32_t buffer = SCRATCH + 0x100;
    for (const auto& [name, steps] : cases) {
        // A last line shows that nothing of the case was left over.
        std::vector<Step> all = steps;
        all.push_back({ "end\n", { "end" } });
        for (const Step& step : all) {
            h.send_uart(step.sent);
            std::vector<std::string> read;
            for (std::size_t i = 0; i < step.lines.size(); ++i) {
                h.call("uart0_gets", { buffer });
                read.push_back(h.read_string(buffer));
            }
            EXPECT_EQ(read, step.lines) << name << ", after sending \"" << step.sent << "\"";
        }
    }
}

TEST_F(UartTest, LongLineStaysInsideTheBufferAndDropsTheExcess)
{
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
    EXPECT_EQ(h.call("uart0_getint"), 5u);
}

// Bytes that wait while nothing reads the console: a full FIFO shows a count of 0 with
// the full bit set, and getchar must still take every byte; a 17th is an overrun that
// overwrites the 16th.
TEST_F(UartTest, GetcharTakesEveryByteOfAFullReceiveFifo)
{
    const std::string sent = "abcdefghijklmnopq";
    for (std::size_t count : { 15u, 16u, 17u }) {
        h.send_uart(sent.substr(0, count));
        h.run_for_ms(3); // 17 frames of 87.5 us
        ASSERT_EQ(h.board().uart0().incoming_pending(), 0u);
        std::string received;
        for (std::size_t i = 0; i < std::min<std::size_t>(count, 16); ++i) {
            try {
                received += static_cast<char>(h.board().call("uart0_getchar", {}, h.ms(50)));
            } catch (const std::runtime_error& e) {
                ADD_FAILURE() << count << " bytes waiting: byte " << i << " not taken: " << e.what();
                break;
            }
        }
        const std::string kept = count <= 16 ? sent.substr(0, count) : sent.substr(0, 15) + sent.back();
        EXPECT_EQ(received, kept) << count << " bytes waiting";
    }
}

// The board's set-up gives PE1 to TxD0; as a plain output it carries nothing to the line.
TEST_F(UartTest, BytesReachTheLineOnlyThroughPe1SetToTxd0)
{
    constexpr std::uint32_t PCONE = 0x28, BOARD_PCONE = 0x255a9, PE1_FIELD = 3u << 2, PE1_OUTPUT = 1u << 2;
    auto& ports = h.board().ports();
    ASSERT_EQ(ports.read(PCONE, 4), BOARD_PCONE);
    ports.write(PCONE, 4, (BOARD_PCONE & ~PE1_FIELD) | PE1_OUTPUT);
    h.write_string(SCRATCH, "lost");
    EXPECT_EQ(sent_by("uart0_puts", SCRATCH), "");
    ASSERT_FALSE(h.board().reports().empty());
    EXPECT_NE(h.board().reports().back().find("PE1 is not set to TxD0"), std::string::npos);

    ports.write(PCONE, 4, BOARD_PCONE);
    h.write_string(SCRATCH, "sent");
    EXPECT_EQ(sent_by("uart0_puts", SCRATCH), "sent");
}

TEST_F(UartTest, BytesLeaveAtTheLineRate)
{
    std::vector<board::Cycles> times;
    h.board().uart0().add_sink([&](std::uint8_t, board::Cycles when) { times.push_back(when); });
    h.write_string(SCRATCH, std::string(100, 'u'));
    h.call("uart0_puts", { SCRATCH });
    h.run_for_ms(20);
    ASSERT_EQ(times.size(), 100u);
    // 64 MHz / (16 x 35) = 114286 bit/s; ten bits a byte: 5600 MCLK cycles, 87.5 us.
    EXPECT_EQ(times.back() - times.front(), 99u * 5600u);
    EXPECT_NEAR(h.board().seconds_from_cycles(times.back() - times.front()), 99 * 10 / 114285.714, 1e-6);
}

} // namespace
