// The UART0 model on its own: the FIFOs and their status bits, overrun, the receive,
// time-out, transmit and error interrupt requests, what it reports, and the pins and the
// clock it needs.
#include <gtest/gtest.h>

#include <string>

#include "board/devices/uart.h"
#include "fake_services.h"

namespace {

using board::Cycles;
using board::Irq;

constexpr std::uint32_t ULCON = 0x00, UCON = 0x04, UFCON = 0x08, UMCON = 0x0c, UTRSTAT = 0x10, UERSTAT = 0x14,
                        UFSTAT = 0x18, UTXH = 0x20, URXH = 0x24, UBRDIV = 0x28;
constexpr std::uint32_t I_ISPC = 0x24;
constexpr std::uint32_t POLLED = 0x5; // receive and transmit mode 01, pulse requests
constexpr std::uint32_t ERROR_INTERRUPT = 1u << 6, TIMEOUT = 1u << 7, RX_LEVEL = 1u << 8;

class UartModel : public ::testing::Test {
protected:
    // 8N1 at the fastest rate: a frame is 16 x 10 cycles.
    void configure(std::uint32_t ufcon, std::uint32_t ucon)
    {
        uart.write(ULCON, 4, 0x3);
        uart.write(UBRDIV, 4, 0);
        uart.write(UFCON, 4, ufcon);
        uart.write(UCON, 4, ucon);
        clear(~0u);
    }
    Cycles frame() const { return uart.frame_cycles(); }
    void run_for(Cycles cycles) { services.advance(services.scheduler().now() + cycles); }
    // Sends bytes and runs until the last has arrived.
    void receive(const std::string& bytes)
    {
        uart.send_to_board(bytes);
        run_for(frame() * bytes.size());
    }
    bool pending(Irq source) { return (services.intc().pending() >> static_cast<int>(source)) & 1; }
    void clear(std::uint32_t bits) { services.intc().write(I_ISPC, 4, bits); }
    std::string read_all()
    {
        std::string text;
        while (uart.read(UTRSTAT, 4) & 1) {
            text += static_cast<char>(uart.read(URXH, 1));
        }
        return text;
    }

    test::FakeServices services;
    board::Uart uart { services };
    std::string sent;
};

// A byte that finds no room overwrites the last one received: in FIFO mode the FIFO's
// newest entry, in non-FIFO mode the holding register.
TEST_F(UartModel, FullReceiveBufferShowsItsStatusAndTheNextByteOverwritesTheLast)
{
    struct Case {
        std::uint32_t ufcon;
        std::string fill;
        std::uint32_t full_status; // UFSTAT0 once filled
        std::string kept; // what the reads give after one byte more, "z"
    };
    const Case cases[] = {
        { 0x1, "abcdefghijklmnop", 0x100u, "abcdefghijklmnoz" }, // count 0, receive FIFO full
        { 0x0, "a", 0x001u, "z" },
    };
    for (const Case& c : cases) {
        configure(c.ufcon, POLLED | ERROR_INTERRUPT);
        receive(c.fill);
        EXPECT_EQ(uart.read(UFSTAT, 4), c.full_status) << "UFCON0 " << c.ufcon;
        EXPECT_EQ(uart.read(UTRSTAT, 4) & 1, 1u);
        EXPECT_EQ(uart.read(UERSTAT, 4), 0u);
        EXPECT_FALSE(pending(Irq::UERR01));

        receive("z");
        EXPECT_EQ(uart.read(UERSTAT, 4), 1u) << "overrun, UFCON0 " << c.ufcon;
        EXPECT_EQ(uart.read(UERSTAT, 4), 0u) << "cleared by the read";
        EXPECT_TRUE(pending(Irq::UERR01));
        EXPECT_EQ(read_all(), c.kept) << "UFCON0 " << c.ufcon;
        EXPECT_EQ(uart.read(UFSTAT, 4), 0u);
    }

    configure(0x1, POLLED); // error interrupt off: the overrun is only flagged
    receive(std::string(17, 'x'));
    EXPECT_EQ(uart.read(UERSTAT, 4), 1u);
    EXPECT_FALSE(pending(Irq::UERR01));
}

// The byte with which the receive request comes, and again after the FIFO was read.
TEST_F(UartModel, ReceiveRequestFollowsTheTriggerLevel)
{
    const std::pair<std::uint32_t, std::size_t> cases[] = {
        { 0x01, 4 }, { 0x11, 8 }, { 0x21, 12 }, { 0x31, 16 }, { 0x00, 1 }, // non-FIFO mode: every byte
    };
    for (const auto& [ufcon, trigger] : cases) {
        configure(ufcon, POLLED);
        for (int round = 0; round < 2; ++round) {
            receive(std::string(trigger - 1, 'x'));
            EXPECT_FALSE(pending(Irq::URXD0))
                << "UFCON0 0x" << std::hex << ufcon << std::dec << ", " << trigger - 1 << " bytes";
            receive("y");
            EXPECT_TRUE(pending(Irq::URXD0))
                << "UFCON0 0x" << std::hex << ufcon << std::dec << ", " << trigger << " bytes";
            EXPECT_EQ(read_all(), std::string(trigger - 1, 'x') + "y");
            clear(1u << static_cast<int>(Irq::URXD0));
        }
    }
}

TEST_F(UartModel, TimeOutRequestsWhenBytesWaitBelowTheTriggerLevel)
{
    for (std::uint32_t ucon : { POLLED | TIMEOUT, POLLED }) {
        configure(0x1, ucon); // trigger level 4
        receive("ab");
        run_for(3 * frame() - 1);
        EXPECT_FALSE(pending(Irq::URXD0)) << "before three idle frame times";
        run_for(1);
        EXPECT_EQ(pending(Irq::URXD0), (ucon & TIMEOUT) != 0) << "UCON0 0x" << std::hex << ucon;
        EXPECT_EQ(read_all(), "ab");
    }
}

TEST_F(UartModel, LevelRequestStandsUntilTheFifoFallsBelowTheTrigger)
{
    configure(0x1, POLLED | RX_LEVEL);
    receive("abcd");
    clear(1u << static_cast<int>(Irq::URXD0));
    EXPECT_TRUE(pending(Irq::URXD0)) << "four bytes still wait";
    uart.read(URXH, 1);
    clear(1u << static_cast<int>(Irq::URXD0));
    EXPECT_FALSE(pending(Irq::URXD0));
}

// Sixteen bytes written at once: the transmit request comes when the FIFO has emptied to
// the trigger level, which takes 16 - trigger bytes to the shifter.
TEST_F(UartModel, TransmitRequestFollowsTheTriggerLevelAndStatusBitsFollowTheFifo)
{
    const std::pair<std::uint32_t, std::size_t> cases[]
        = { { 0x01, 0 }, { 0x41, 4 }, { 0x81, 8 }, { 0xc1, 12 } };
    for (const auto& [ufcon, trigger] : cases) {
        configure(ufcon, POLLED);
        services.reports.clear(); // the lost byte must be reported again in each case
        for (int i = 0; i < 18; ++i) { // one to the shifter, sixteen in the FIFO, one lost
            uart.write(UTXH, 1, 'a' + i);
        }
        EXPECT_EQ(uart.read(UFSTAT, 4), 0x200u) << "transmit FIFO full";
        EXPECT_EQ(uart.read(UTRSTAT, 4) & 0x6, 0u);
        clear(~0u);
        std::size_t count_at_request = 99;
        services.advance(services.scheduler().now() + 17 * frame(), [&] {
            if (pending(Irq::UTXD0) && count_at_request == 99)
                count_at_request = (uart.read(UFSTAT, 4) >> 4) & 0xf;
        });
        EXPECT_EQ(count_at_request, trigger) << "UFCON0 0x" << std::hex << ufcon;
        EXPECT_EQ(uart.read(UTRSTAT, 4) & 0x6, 0x6u) << "buffer and transmitter empty";
        EXPECT_TRUE(services.reported("full transmit FIFO is lost"));
    }
}

TEST_F(UartModel, NonFifoTransmitRequestsForEveryByteTakenByTheShifter)
{
    configure(0x0, POLLED);
    uart.add_sink([this](std::uint8_t byte, Cycles) { sent += static_cast<char>(byte); });
    for (char c : std::string("xyz")) {
        clear(~0u);
        uart.write(UTXH, 1, static_cast<std::uint8_t>(c));
        EXPECT_TRUE(pending(Irq::UTXD0)) << c << ": the holding register is empty again";
        run_for(frame());
    }
    EXPECT_EQ(sent, "xyz");
}

TEST_F(UartModel, SettingsItDoesNotModelAreReported)
{
    struct Case {
        std::uint32_t offset, value;
        const char* report;
    };
    const Case cases[] = {
        { UCON, 0x6, "receive mode DMA" },
        { UCON, 0x9, "transmit mode DMA" },
        { UCON, 0x15, "send break" },
        { UCON, 0x25, "loop-back" },
        { ULCON, 0x43, "infrared" },
        { UMCON, 0x10, "automatic flow control" },
    };
    configure(0x1, POLLED);
    ASSERT_TRUE(services.reports.empty());
    for (const Case& c : cases) {
        uart.write(c.offset, 4, c.value);
        EXPECT_TRUE(services.reported(c.report)) << c.report;
    }
}

// Bytes reach the line only through pins set to the UART's functions, and the UART runs
// only while CLKCON clocks it.
TEST_F(UartModel, BytesNeedThePinsAndTheClock)
{
    bool txd = false, rxd = false;
    uart.connect_pins([&] { return txd; }, [&] { return rxd; });
    uart.add_sink([this](std::uint8_t byte, Cycles) { sent += static_cast<char>(byte); });
    configure(0x1, POLLED);
    uart.write(UTXH, 1, 'a');
    receive("b");
    run_for(frame());
    EXPECT_EQ(sent, "");
    EXPECT_EQ(uart.read(UFSTAT, 4), 0u);
    EXPECT_TRUE(services.reported("PE1 is not set to TxD0"));
    EXPECT_TRUE(services.reported("PE2 is not set to RxD0"));

    txd = rxd = true;
    services.clkcon &= ~board::Uart::CLOCK_GATE;
    uart.write(UTXH, 1, 'c');
    run_for(2 * frame());
    EXPECT_EQ(sent, "") << "no clock, nothing goes out";
    services.clkcon |= board::Uart::CLOCK_GATE;
    uart.clocks_changed();
    run_for(frame());
    EXPECT_EQ(sent, "c");
    receive("d");
    EXPECT_EQ(read_all(), "d");
}

} // namespace
