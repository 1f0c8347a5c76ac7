// The I/O ports model: pin levels and the external-interrupt triggers of port G.
#include <gtest/gtest.h>

#include "board/devices/io_ports.h"
#include "fake_services.h"

namespace {

using board::IoPorts;
using board::Irq;

constexpr std::uint32_t PCONF = 0x34, PDATF = 0x38;
// Offsets within the I/O ports block, unlike INTPND and I_ISPC below, which are offsets within the
// interrupt controller.
constexpr std::uint32_t PCONB = 0x08, PDATB = 0x0c, PCONG = 0x40, PDATG = 0x44, PUPG = 0x48, EXTINT = 0x50,
                        EXTINTPND = 0x54;
constexpr std::uint32_t INTPND = 0x04, I_ISPC = 0x24;
constexpr std::uint32_t BIT_EINT1 = 1u << 24, BIT_EINT4567 = 1u << 21, BIT_EINT0 = 1u << 25;

// The ports model is wired to the interrupt controller inside `services`, so a test drives a pin
// and sees the request arrive there. `services` must stay declared before `ports`, which is
// constructed from it.
class IoPortsTest : public ::testing::Test {
protected:
    test::FakeServices services;
    IoPorts ports { services };
    std::uint32_t pending() { return services.intc().read(INTPND, 4); }
    // Drops the requests as a handler would. A source whose cause still holds is pending again
    // afterwards, which the level and EXTINTPND tests rely on.
    void clear_pending(std::uint32_t bits) { services.intc().write(I_ISPC, 4, bits); }
};

// At power-on and after a reset: ports A and B at their functions, port C as the chip
// sets it, the other ports' pins inputs with their pull-ups on.
TEST_F(IoPortsTest, ControlAndPullUpRegistersStartAtTheirResetValues)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {
        { 0x00, 0x3ff }, // PCONA
        { PCONB, 0x7ff },
        { 0x10, 0x0ff0ffff }, // PCONC
        { 0x18, 0 }, // PUPC
        { 0x1c, 0 }, // PCOND
        { 0x24, 0 }, // PUPD
        { 0x28, 0 }, // PCONE
        { 0x30, 0 }, // PUPE
        { PCONF, 0 },
        { 0x3c, 0 }, // PUPF
        { PCONG, 0 },
        { PUPG, 0 },
        { EXTINT, 0 },
    };
    // The first pass checks the values after construction, then overwrites and resets; the second
    // pass checks what that reset restored.
    for (const char* when : { "power-on", "reset" }) {
        for (const auto& [offset, value] : cases) {
            EXPECT_EQ(ports.read(offset, 4), value) << when << ", " << ports.register_name(offset);
        }
        // None of the values in the table is 0x5, so a register that reset() forgot would be
        // noticed in the second pass.
        for (const auto& [offset, value] : cases) {
            ports.write(offset, 4, 0x5);
        }
        ports.reset();
    }
}

TEST_F(IoPortsTest, OutputsReadTheirLatchInputsTheirPinOrPullUp)
{
    // A clear bit makes a port B pin an output: bits 9 and 10 of 0x14f are 0.
    ports.write(PCONB, 4, 0x14f); // PB9, PB10 outputs
    ports.write(PDATB, 4, 0x7ff & ~(1u << 9));
    EXPECT_FALSE(ports.pin_level(IoPorts::B, 9));
    EXPECT_TRUE(ports.pin_level(IoPorts::B, 10));

    // A set bit in PUPG turns the pull-up off: 0x30 is bits 4 and 5. The masks below split the
    // pins the same way, 0xcf for those pulled up and 0x30 for the two that are not.
    ports.write(PUPG, 4, 0x30); // pull-ups on except PG4, PG5
    EXPECT_EQ(ports.read(PDATG, 4) & 0xcf, 0xcfu) << "undriven inputs read their pull-up";
    EXPECT_EQ(ports.read(PDATG, 4) & 0x30, 0x00u) << "no pull-up: low";
    // A driven level wins over the pull-up, which is still on for PG6.
    ports.drive_pin(IoPorts::G, 6, false);
    EXPECT_EQ(ports.read(PDATG, 4) & 0x40, 0u);
}

// PCONF: two bits for PF0 to PF4, three bits for PF5 to PF8 (22 bits).
TEST_F(IoPortsTest, PortFDecodesItsThreeBitFields)
{
    // From bit 0 up, 0x251a holds the two-bit codes 2, 2, 1, 0, 1 for PF0 to PF4, then the
    // three-bit codes 1, 1, 0, 0 for PF5 to PF8.
    ports.write(PCONF, 4, 0x251a); // the board's set-up
    EXPECT_EQ(ports.read(PCONF, 4), 0x251au);
    // The numbers here are the test's own, not register codes: 0 is an output and 1 an input, the
    // reverse of PCONF, where 1 is an output and 0 an input. The loop translates them.
    const int expected[] = { 2, 2, 0, 1, 0, 0, 0, 1, 1 }; // IIC, IIC, out, in, out, out, out, in, in
    for (int pin = 0; pin < 9; ++pin) {
        bool output = expected[pin] == 0;
        EXPECT_EQ(ports.is_output(IoPorts::F, pin), output) << "PF" << pin;
        EXPECT_EQ(ports.function_code(IoPorts::F, pin), pin < 2 ? 2u : output ? 1u : 0u) << "PF" << pin;
    }
    // Writes 0x1bf, so PF5's latch is high and PF6's low; under the mask 0x60 that leaves 0x20.
    ports.write(PDATF, 4, 0x1ff & ~(1u << 6));
    EXPECT_EQ(ports.read(PDATF, 4) & 0x60, 0x20u) << "PF5 and PF6 read their latches";

    // Five fields of two bits and four of three make 22 bits, so the upper ten are dropped and
    // 0x3fffff is read back. Each three-bit field then holds 7, a reserved code.
    ports.write(PCONF, 4, 0xffffffff);
    EXPECT_EQ(ports.read(PCONF, 4), 0x3fffffu);
    EXPECT_TRUE(services.reported("PF5 set to a reserved function code"));
    EXPECT_TRUE(services.reported("PF8 set to a reserved function code"));
}

TEST_F(IoPortsTest, FallingEdgeOfExternalInterrupt1RequestsOnce)
{
    // Two bits a pin: 0xf5ff gives PG4 and PG5 the code 1 and the other six the code 3, external
    // interrupt.
    ports.write(PCONG, 4, 0xf5ff);
    ports.write(PUPG, 4, 0x30);
    // EXTINT has four bits for each interrupt, EINT0 lowest. The digit 2 chooses the falling edge,
    // here for EINT1, EINT2, EINT6 and EINT7.
    ports.write(EXTINT, 4, 0x22000220);
    // PG1 was high through its pull-up, so driving it low makes the falling edge.
    ports.drive_pin(IoPorts::G, 1, false);
    EXPECT_EQ(pending() & BIT_EINT1, BIT_EINT1);
    clear_pending(BIT_EINT1);
    EXPECT_EQ(pending() & BIT_EINT1, 0u) << "an edge request is cleared once served";
    ports.drive_pin(IoPorts::G, 1, true);
    EXPECT_EQ(pending() & BIT_EINT1, 0u) << "no request on the rising edge";
    EXPECT_EQ(ports.read(PDATG, 4) & 0x2, 0x2u) << "the pin still reads its level";
}

TEST_F(IoPortsTest, ButtonsFlagExtintpndAndHoldTheSharedRequest)
{
    ports.write(PCONG, 4, 0xf5ff);
    ports.write(PUPG, 4, 0x30);
    ports.write(EXTINT, 4, 0x22000220);
    ports.drive_pin(IoPorts::G, 7, false);
    // EXTINTPND has one flag for each of EINT4 to EINT7 from bit 0 up, so PG7 sets bit 3, 0x8.
    EXPECT_EQ(ports.read(EXTINTPND, 4), 0x8u);
    EXPECT_EQ(pending() & BIT_EINT4567, BIT_EINT4567);
    clear_pending(BIT_EINT4567);
    EXPECT_EQ(pending() & BIT_EINT4567, BIT_EINT4567) << "held while a flag in EXTINTPND is set";
    // Writing a 1 clears the flag. This has to come before the request is cleared, since a flag
    // still set would hold the request.
    ports.write(EXTINTPND, 4, 0x8);
    clear_pending(BIT_EINT4567);
    EXPECT_EQ(pending() & BIT_EINT4567, 0u);
    EXPECT_EQ(ports.read(EXTINTPND, 4), 0u);
}

TEST_F(IoPortsTest, TriggerSettingsAreFollowed)
{
    ports.write(PCONG, 4, 0xf5ff);
    ports.write(PUPG, 4, 0x30);
    // The top digit 4 selects the rising edge for EINT7, and the lowest digit 0 a low level for
    // EINT0.
    ports.write(EXTINT, 4, 0x40000000); // EINT7 rising edge, EINT0 low level
    ports.drive_pin(IoPorts::G, 7, false);
    EXPECT_EQ(ports.read(EXTINTPND, 4), 0u) << "falling edge ignored";
    ports.drive_pin(IoPorts::G, 7, true);
    EXPECT_EQ(ports.read(EXTINTPND, 4), 0x8u) << "rising edge flagged";

    ports.drive_pin(IoPorts::G, 0, false);
    EXPECT_EQ(pending() & BIT_EINT0, BIT_EINT0);
    clear_pending(BIT_EINT0);
    EXPECT_EQ(pending() & BIT_EINT0, BIT_EINT0) << "a low level keeps requesting";
    // With nothing driving it, PG0 goes back to its pull-up's high level; the low level has ended,
    // so this time the clear lasts.
    ports.drive_pin(IoPorts::G, 0, std::nullopt);
    clear_pending(BIT_EINT0);
    EXPECT_EQ(pending() & BIT_EINT0, 0u);
}

} // namespace
