// The devices' register tables against the chip's register map: every register at its
// address has the map's name and width and, after a reset, reads its documented reset
// value; the tables hold no register the map does not; and an access to an address no
// table holds is reported, from the core, with the text the board has always given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>

#include "board/bus/bus.h"
#include "cores.h"
#include "harness.h"

namespace {

constexpr std::optional<std::uint32_t> UNDEFINED; // the chip leaves it undefined, or pins decide

struct Documented {
    std::uint32_t address;
    const char* name;
    std::optional<std::uint32_t> reset;
    unsigned width = 4;
};

// The register map of the chip and the board, with the chip's reset values. PLLCON comes
// back at 64 MHz, the rate the board's monitor sets, as MCLK is the virtual clock's unit.
const Documented REGISTER_MAP[] = {
    { 0x01c00000, "SYSCFG", 0x1 }, { 0x01c00004, "NCACHBE0", 0x0 }, { 0x01c00008, "NCACHBE1", 0x0 },
    { 0x01c40000, "SBUSCON", 0x80001b1b },
    // Memory controller (BWSCON bits 2..1: bank 0's width from the pins, 16 bits)
    { 0x01c80000, "BWSCON", 0x2 }, { 0x01c80004, "BANKCON0", 0x0700 }, { 0x01c80008, "BANKCON1", 0x0700 },
    { 0x01c8000c, "BANKCON2", 0x0700 }, { 0x01c80010, "BANKCON3", 0x0700 },
    { 0x01c80014, "BANKCON4", 0x0700 }, { 0x01c80018, "BANKCON5", 0x0700 },
    { 0x01c8001c, "BANKCON6", 0x18008 }, { 0x01c80020, "BANKCON7", 0x18008 },
    { 0x01c80024, "REFRESH", 0xac0000 }, { 0x01c80028, "BANKSIZE", 0x0 }, { 0x01c8002c, "MRSRB6", UNDEFINED },
    { 0x01c80030, "MRSRB7", UNDEFINED },
    // UART0
    { 0x01d00000, "ULCON0", 0x0 }, { 0x01d00004, "UCON0", 0x0 }, { 0x01d00008, "UFCON0", 0x0 },
    { 0x01d0000c, "UMCON0", 0x0 }, { 0x01d00010, "UTRSTAT0", 0x6 }, { 0x01d00014, "UERSTAT0", 0x0 },
    { 0x01d00018, "UFSTAT0", 0x0 }, { 0x01d0001c, "UMSTAT0", 0x0 }, { 0x01d00020, "UTXH0", UNDEFINED, 1 },
    { 0x01d00024, "URXH0", UNDEFINED, 1 }, { 0x01d00028, "UBRDIV0", UNDEFINED },
    // I/O ports
    { 0x01d20000, "PCONA", 0x3ff }, { 0x01d20004, "PDATA", UNDEFINED }, { 0x01d20008, "PCONB", 0x7ff },
    { 0x01d2000c, "PDATB", UNDEFINED }, { 0x01d20010, "PCONC", 0x0ff0ffff },
    { 0x01d20014, "PDATC", UNDEFINED }, { 0x01d20018, "PUPC", 0x0 }, { 0x01d2001c, "PCOND", 0x0 },
    { 0x01d20020, "PDATD", UNDEFINED }, { 0x01d20024, "PUPD", 0x0 }, { 0x01d20028, "PCONE", 0x0 },
    { 0x01d2002c, "PDATE", UNDEFINED }, { 0x01d20030, "PUPE", 0x0 }, { 0x01d20034, "PCONF", 0x0 },
    { 0x01d20038, "PDATF", UNDEFINED }, { 0x01d2003c, "PUPF", 0x0 }, { 0x01d20040, "PCONG", 0x0 },
    { 0x01d20044, "PDATG", UNDEFINED }, { 0x01d20048, "PUPG", 0x0 }, { 0x01d2004c, "SPUCR", 0x0 },
    { 0x01d20050, "EXTINT", 0x0 }, { 0x01d20054, "EXTINTPND", 0x0 },
    // watchdog
    { 0x01d30000, "WTCON", 0x8021 }, { 0x01d30004, "WTDAT", 0x8000 }, { 0x01d30008, "WTCNT", 0x8000 },
    // PWM timers
    { 0x01d50000, "TCFG0", 0x0 }, { 0x01d50004, "TCFG1", 0x0 }, { 0x01d50008, "TCON", 0x0 },
    { 0x01d5000c, "TCNTB0", 0x0 }, { 0x01d50010, "TCMPB0", 0x0 }, { 0x01d50014, "TCNTO0", 0x0 },
    { 0x01d50018, "TCNTB1", 0x0 }, { 0x01d5001c, "TCMPB1", 0x0 }, { 0x01d50020, "TCNTO1", 0x0 },
    { 0x01d50024, "TCNTB2", 0x0 }, { 0x01d50028, "TCMPB2", 0x0 }, { 0x01d5002c, "TCNTO2", 0x0 },
    { 0x01d50030, "TCNTB3", 0x0 }, { 0x01d50034, "TCMPB3", 0x0 }, { 0x01d50038, "TCNTO3", 0x0 },
    { 0x01d5003c, "TCNTB4", 0x0 }, { 0x01d50040, "TCMPB4", 0x0 }, { 0x01d50044, "TCNTO4", 0x0 },
    { 0x01d50048, "TCNTB5", 0x0 }, { 0x01d5004c, "TCNTO5", 0x0 },
    // real-time clock; its calendar runs on through a reset
    { 0x01d70040, "RTCCON", 0x0 }, { 0x01d70050, "RTCALM", 0x0 }, { 0x01d70054, "ALMSEC", 0x0 },
    { 0x01d70058, "ALMMIN", 0x0 }, { 0x01d7005c, "ALMHOUR", 0x0 }, { 0x01d70060, "ALMDAY", 0x1 },
    { 0x01d70064, "ALMMON", 0x1 }, { 0x01d70068, "ALMYEAR", 0x0 }, { 0x01d7006c, "RTCRST", 0x0 },
    { 0x01d70070, "BCDSEC", UNDEFINED }, { 0x01d70074, "BCDMIN", UNDEFINED },
    { 0x01d70078, "BCDHOUR", UNDEFINED }, { 0x01d7007c, "BCDDAY", UNDEFINED },
    { 0x01d70080, "BCDDATE", UNDEFINED }, { 0x01d70084, "BCDMON", UNDEFINED },
    { 0x01d70088, "BCDYEAR", UNDEFINED }, { 0x01d7008c, "TICNT", 0x0 },
    // clock and power
    { 0x01d80000, "PLLCON", 0x38021 }, { 0x01d80004, "CLKCON", 0x7ff8 }, { 0x01d80008, "CLKSLOW", 0x9 },
    { 0x01d8000c, "LOCKTIME", 0xfff },
    // interrupt controller
    { 0x01e00000, "INTCON", 0x7 }, { 0x01e00004, "INTPND", 0x0 }, { 0x01e00008, "INTMOD", 0x0 },
    { 0x01e0000c, "INTMSK", 0x07ffffff }, { 0x01e00010, "I_PSLV", 0x1b1b1b1b },
    { 0x01e00014, "I_PMST", 0x1f1b }, { 0x01e00018, "I_CSLV", 0x1b1b1b1b }, { 0x01e0001c, "I_CMST", 0x1b },
    { 0x01e00020, "I_ISPR", 0x0 }, { 0x01e00024, "I_ISPC", UNDEFINED }, { 0x01e00038, "F_ISPR", 0x0 },
    { 0x01e0003c, "F_ISPC", UNDEFINED },
    // LCD controller
    { 0x01f00000, "LCDCON1", 0x0 }, { 0x01f00004, "LCDCON2", 0x0 }, { 0x01f00008, "LCDSADDR1", 0x0 },
    { 0x01f0000c, "LCDSADDR2", 0x0 }, { 0x01f00010, "LCDSADDR3", 0x0 }, { 0x01f00014, "REDLUT", 0x0 },
    { 0x01f00018, "GREENLUT", 0x0 }, { 0x01f0001c, "BLUELUT", 0x0 }, { 0x01f00020, "DP1_2", 0xa5a5 },
    { 0x01f00024, "DP4_7", 0xba5da65 }, { 0x01f00028, "DP3_5", 0xa5a5f }, { 0x01f0002c, "DP2_3", 0xd6b },
    { 0x01f00030, "DP5_7", 0xeb7b5ed }, { 0x01f00034, "DP3_4", 0x7dbe }, { 0x01f00038, "DP4_5", 0x7ebdf },
    { 0x01f0003c, "DP6_7", 0x7fdfbfe }, { 0x01f00040, "LCDCON3", 0x0 }, { 0x01f00044, "DITHMODE", 0x0 },
    // the board
    { 0x02140000, "SEGS", UNDEFINED, 1 }, // write only
};

// The keypad window's registers are named by the rows each selects, which the map does not
// name; with no key down every byte of the window reads 0xff.
constexpr std::uint32_t KEYPAD_WINDOW = 0x06000000, KEYPAD_WINDOW_SIZE = 0x100;

const Documented* documented_at(std::uint32_t address)
{
    for (const Documented& reg : REGISTER_MAP) {
        if (reg.address == address)
            return &reg;
    }
    return nullptr;
}

class RegisterTables : public ::testing::Test {
protected:
    board::Device& device_at(std::uint32_t address, std::uint32_t& offset)
    {
        board::Device* device = b.bus().device_at(address, offset);
        if (!device)
            throw std::runtime_error("no register at " + std::to_string(address));
        return *device;
    }

    test::Harness h;
    board::Board& b = h.board();
};

TEST_F(RegisterTables, EveryRegisterHasTheMapsNameAndWidth)
{
    for (const Documented& reg : REGISTER_MAP) {
        std::uint32_t offset = 0;
        const board::Device* device = b.bus().device_at(reg.address, offset);
        ASSERT_NE(device, nullptr) << reg.name << " is on no device of the board";
        EXPECT_EQ(device->base() + offset, reg.address) << reg.name;
        EXPECT_STREQ(device->register_name(offset), reg.name) << std::hex << reg.address;
        const board::Register* row = device->register_table().find(offset);
        ASSERT_NE(row, nullptr) << reg.name << " is not in " << device->name() << "'s table";
        EXPECT_STREQ(row->name, reg.name);
        EXPECT_EQ(row->width, reg.width) << reg.name;
    }
}

// Walked as a debugger will walk them: the board's devices, each table's rows at the
// device's base.
TEST_F(RegisterTables, TablesHoldOnlyTheMapsRegisters)
{
    std::size_t rows = 0;
    for (const board::Device* device : b.devices()) {
        if (device->base() == KEYPAD_WINDOW)
            continue;
        for (const board::Register& row : device->register_table()) {
            const std::uint32_t address = device->base() + row.offset;
            const Documented* reg = documented_at(address);
            ASSERT_NE(reg, nullptr) << device->name() << " lists " << row.name << " at 0x" << std::hex
                                    << address;
            EXPECT_STREQ(row.name, reg->name);
            EXPECT_LT(row.offset, device->size()) << row.name << " lies outside its device's window";
            ++rows;
        }
    }
    EXPECT_EQ(rows, std::size(REGISTER_MAP)) << "every register of the map in exactly one table";
}

// Every register written with all ones first, so that a reset that leaves one as written
// shows.
TEST_F(RegisterTables, AfterAResetEveryRegisterReadsItsResetValue)
{
    for (const Documented& reg : REGISTER_MAP) {
        std::uint32_t offset = 0;
        device_at(reg.address, offset).write(offset, reg.width, 0xffffffff);
    }
    b.reset();
    for (const Documented& reg : REGISTER_MAP) {
        if (!reg.reset)
            continue;
        std::uint32_t offset = 0;
        board::Device& device = device_at(reg.address, offset);
        EXPECT_EQ(device.read(offset, reg.width), *reg.reset) << reg.name;
    }
    for (std::uint32_t offset = 0; offset < KEYPAD_WINDOW_SIZE; ++offset) {
        EXPECT_EQ(b.bus().read(KEYPAD_WINDOW + offset, 1), 0xffu)
            << "keypad window +0x" << std::hex << offset;
    }
}

// On each core, as the firmware would make them: a load and a store at each address.
class UnknownAccesses : public ::testing::TestWithParam<board::CpuKind> {
protected:
    static board::BoardConfig config()
    {
        board::BoardConfig config = test::default_config();
        config.cpu = GetParam();
        return config;
    }

    test::Harness h { config() };
    board::Board& b = h.board();
};

std::string unknown_text(bool write, unsigned width, std::uint32_t address, std::uint32_t pc)
{
    char text[160];
    std::snprintf(text, sizeof text, "%s of %u byte%s at 0x%08x, which no device model knows (pc 0x%08x)",
        write ? "write" : "read", width, width == 1 ? "" : "s", address, pc);
    return text;
}

TEST_P(UnknownAccesses, AnAddressNoTableHoldsIsReportedForReadsAndWrites)
{
    constexpr std::uint32_t SCRATCH = 0x0c700000; // SDRAM the firmware does not use
    constexpr std::uint32_t LDR = 0xe5910000, STR = 0xe5810000; // ldr/str r0, [r1]
    constexpr std::uint32_t LDRB = 0xe5d10000, STRB = 0xe5c10000; // ldrb/strb r0, [r1]
    constexpr std::uint32_t LOOP = 0xeafffffe; // b .
    struct Case {
        std::uint32_t address;
        unsigned width;
    };
    const Case cases[] = {
        { 0x01c0000c, 4 }, // past NCACHBE1
        { 0x01c40004, 4 }, // past SBUSCON
        { 0x01d00011, 1 }, // inside UTRSTAT0
        { 0x01d0002c, 4 }, // past UBRDIV0
        { 0x01d20058, 4 }, // past EXTINTPND
        { 0x01d3000c, 4 }, // past WTCNT
        { 0x01d50050, 4 }, // past TCNTO5
        { 0x01d70044, 4 }, // between RTCCON and RTCALM
        { 0x01d80010, 4 }, // past LOCKTIME
        { 0x01e00028, 4 }, // between I_ISPC and F_ISPR
        { 0x01f00048, 4 }, // past DITHMODE
        { 0x02140004, 1 }, // past SEGS, in its page
        { 0x06000100, 1 }, // past the keypad window, in its page
    };
    const char* const EXAMPLES[] = {
        "read of 4 bytes at 0x01e00028, which no device model knows (pc 0x0c700000)",
        "write of 1 byte at 0x01d00011, which no device model knows (pc 0x0c700004)",
    };
    for (const Case& c : cases) {
        b.write_u32(SCRATCH, c.width == 1 ? LDRB : LDR);
        b.write_u32(SCRATCH + 4, c.width == 1 ? STRB : STR);
        b.write_u32(SCRATCH + 8, LOOP);
        b.cpu().set_cpsr(0xd3); // no interrupts taken
        b.set_reg(1, c.address);
        b.set_reg(15, SCRATCH);
        b.run_until(b.now() + h.ms(0.01));
        const auto& reports = b.reports();
        for (bool write : { false, true }) {
            const std::string text = unknown_text(write, c.width, c.address, SCRATCH + (write ? 4 : 0));
            EXPECT_NE(std::find(reports.begin(), reports.end(), text), reports.end()) << text;
        }
    }
    for (const char* text : EXAMPLES) {
        EXPECT_NE(std::find(b.reports().begin(), b.reports().end(), text), b.reports().end()) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, UnknownAccesses, ::testing::ValuesIn(test::all_cores()),
    [](const auto& info) { return test::core_name(info.param); });

} // namespace
