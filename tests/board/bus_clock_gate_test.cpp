// The bus and CLKCON: an access to a device whose clock is off is reported, once for each
// device, and the access still reaches the model.
#include <gtest/gtest.h>

#include "board/bus/bus.h"
#include "board/devices/uart.h"
#include "fake_services.h"

namespace {

TEST(BusClockGate, AccessToADeviceWithoutItsClockIsReported)
{
    test::FakeServices services;
    board::Trace trace;
    board::Bus bus(services, trace, [] { return 0u; });
    board::Uart uart(services);
    bus.attach(uart);
    constexpr std::uint32_t UBRDIV0 = board::Uart::BASE + 0x28;

    bus.write(UBRDIV0, 4, 0x22);
    EXPECT_TRUE(services.reports.empty()) << "clock on";
    services.clkcon &= ~board::Uart::CLOCK_GATE;
    bus.write(UBRDIV0, 4, 0x23);
    EXPECT_EQ(bus.read(UBRDIV0, 4), 0x23u);
    ASSERT_EQ(services.reports.size(), 2u); // FakeServices keeps repeats; the board prints one
    EXPECT_EQ(services.reports[0], "UART0 accessed while its clock is off in CLKCON");
}

} // namespace
