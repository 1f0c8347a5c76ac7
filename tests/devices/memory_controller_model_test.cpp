// The memory controller: what an access of each width costs on a bank by its bus width
// and its BANKCONn fields, the SDRAM banks by Trcd and the CAS latency, the on-chip SRAM
// at one cycle, and the settings the model does not time reported.
#include <gtest/gtest.h>

#include "board/devices/memory_controller.h"
#include "fake_services.h"

namespace {

using board::MemoryController;

struct Costs {
    unsigned byte_n, half_n, word_n, word_s;
};

Costs costs_at(const MemoryController& controller, std::uint32_t address)
{
    const board::AccessCost& cost = controller.costs().at(address);
    return { cost.non_sequential(1), cost.non_sequential(2), cost.non_sequential(4), cost.sequential(4) };
}

TEST(MemoryController, AccessCostsFollowBusWidthAndAccessCycles)
{
    struct Case {
        const char* what;
        std::uint32_t bwscon, offset, bankcon, mrsr; // BANKCONn at `offset`; MRSRB6
        std::uint32_t address;
        Costs expected;
    };
    const Case cases[] = {
        // Reset: Tacc 14 clocks, no page mode; bank 0 16 bits wide by the pins, bank 1 8 bits.
        { "bank 0 at reset", 0x0, 0x04, 0x0700, 0x0, 0x00000000, { 14, 14, 28, 28 } },
        { "bank 1, 8 bits wide, at reset", 0x0, 0x08, 0x0700, 0x0, 0x02000000, { 14, 28, 56, 56 } },
        // Tacs 1, Tcos 1, Tacc 4, Toch 1, Tcah 1: 8 clocks; page mode with Tacp 3 for S.
        { "bank 1, 16 bits, page mode", 0x10, 0x08, 0x2b55, 0x0, 0x02000000, { 8, 8, 11, 6 } },
        { "bank 2, 32 bits", 0x200, 0x0c, 0x0200, 0x0, 0x04000000, { 3, 3, 3, 3 } },
        // SDRAM: a column access is command, CAS latency and data; N opens the row (Trcd).
        { "bank 6 SDRAM, 16 bits, Trcd 4, CL 3", 0x01000000, 0x1c, 0x18008, 0x30, 0x0c000000,
            { 9, 9, 14, 10 } },
        { "bank 6 SDRAM, 32 bits, Trcd 2, CL 2", 0x02000000, 0x1c, 0x18000, 0x20, 0x0d000000,
            { 6, 6, 6, 4 } },
        { "the on-chip SRAM", 0x0, 0x04, 0x0700, 0x0, 0x10000000, { 1, 1, 1, 1 } },
    };
    for (const Case& c : cases) {
        test::FakeServices services;
        MemoryController controller(services);
        controller.write(MemoryController::BWSCON, 4, c.bwscon);
        controller.write(c.offset, 4, c.bankcon);
        controller.write(MemoryController::MRSRB6, 4, c.mrsr);
        const Costs got = costs_at(controller, c.address);
        EXPECT_EQ(got.byte_n, c.expected.byte_n) << c.what;
        EXPECT_EQ(got.half_n, c.expected.half_n) << c.what;
        EXPECT_EQ(got.word_n, c.expected.word_n) << c.what;
        EXPECT_EQ(got.word_s, c.expected.word_s) << c.what;
        EXPECT_TRUE(services.reports.empty()) << c.what << ": " << services.reports.front();
    }
}

TEST(MemoryController, ResetBringsBackTheResetCostsAndThePinsStayReadOnly)
{
    test::FakeServices services;
    MemoryController controller(services);
    const Costs at_reset = costs_at(controller, 0x0c000000);
    // ENDIAN (bit 0) and DW0 (bits 2..1) come from the pins: little-endian, bank 0 16 bits wide.
    controller.write(MemoryController::BWSCON, 4, (0xffffffff & ~0x33333333u) | 0x1);
    EXPECT_EQ(controller.read(MemoryController::BWSCON, 4) & 0x7u, 0x2u);
    controller.write(MemoryController::BANKCON6, 4, 0x18000);
    EXPECT_NE(costs_at(controller, 0x0c000000).word_n, at_reset.word_n);
    controller.reset();
    EXPECT_EQ(costs_at(controller, 0x0c000000).word_n, at_reset.word_n);
    EXPECT_EQ(costs_at(controller, 0x0c000000).word_s, at_reset.word_s);
}

TEST(MemoryController, SettingsTheModelDoesNotTimeAreReported)
{
    struct Case {
        std::uint32_t offset, value;
        const char* report;
    };
    const Case cases[] = {
        { MemoryController::BANKSIZE, 0x4, "BANKSIZE: bank 6/7 maps other than 32 MB" },
        { MemoryController::BANKCON6, 0x08000, "BANKCON6: DRAM timing" },
        { MemoryController::BANKCON7, 0x1800c, "BANKCON7: Trcd 3 is reserved" },
        { MemoryController::MRSRB6, 0x10, "MRSRB6: reserved CAS latency" },
        { MemoryController::BWSCON, 0x30, "BWSCON: bank 1 has the reserved bus width" },
        { MemoryController::REFRESH, 0xec0000, "REFRESH: self-refresh is not modelled" },
    };
    for (const Case& c : cases) {
        test::FakeServices services;
        MemoryController controller(services);
        controller.write(c.offset, 4, c.value);
        EXPECT_TRUE(services.reported(c.report)) << c.report;
    }
}

} // namespace
