// The internal SRAM's window at 0x10000000 as SYSCFG's cache mode shares it out, under
// both timings on our core: the SRAM part a plain RAM, the cache's part reported (a read
// gives 0, a store is lost), and the bytes there back as they were once the mode gives
// the part back.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "harness.h"

namespace {

constexpr std::uint32_t SCRATCH = 0x0c700000; // SDRAM the firmware does not use
constexpr std::uint32_t SYSCFG = 0x01c00000;
constexpr std::uint32_t SRAM_MODE = 0x0, HALF_CACHE = 0x2, FULL_CACHE = 0x6;

class InternalSramWindow : public ::testing::TestWithParam<board::CoreTiming> {
protected:
    static board::BoardConfig config()
    {
        board::BoardConfig config = test::default_config();
        config.timing = GetParam();
        return config;
    }

    // A store of `value` at `address` and a load back from it, by the core; gives the load.
    std::uint32_t store_and_load(std::uint32_t address, std::uint32_t value)
    {
        b.write_u32(SCRATCH, 0xe5810000); // str r0, [r1]
        b.write_u32(SCRATCH + 4, 0xe5912000); // ldr r2, [r1]
        b.write_u32(SCRATCH + 8, 0xeafffffe); // b .
        b.cpu().set_cpsr(0xd3);
        b.set_reg(0, value);
        b.set_reg(1, address);
        b.set_reg(2, 0xdeadbeef);
        b.set_reg(15, SCRATCH);
        b.run_until(b.now() + h.ms(0.01));
        return b.cpu().reg(2);
    }
    bool reported(const std::string& part) const
    {
        return std::any_of(b.reports().begin(), b.reports().end(),
            [&](const std::string& text) { return text.find(part) != std::string::npos; });
    }

    test::Harness h { config() };
    board::Board& b = h.board();
};

TEST_P(InternalSramWindow, TheCachesPartIsNoRamAndTheRestIs)
{
    struct Case {
        std::uint32_t syscfg;
        std::uint32_t address;
        bool ram;
    };
    const Case cases[] = {
        { SRAM_MODE, 0x10000000, true },
        { SRAM_MODE, 0x10001ffc, true },
        { HALF_CACHE, 0x10000000, false },
        { HALF_CACHE, 0x10000ffc, false },
        { HALF_CACHE, 0x10001000, true },
        { HALF_CACHE, 0x10001ffc, true },
        { FULL_CACHE, 0x10000000, false },
        { FULL_CACHE, 0x10001000, false },
    };
    for (const Case& c : cases) {
        b.bus().write(SYSCFG, 4, c.syscfg);
        const std::uint32_t value = 0x5a000000 | c.address >> 4;
        const std::uint32_t loaded = store_and_load(c.address, value);
        const std::string where = "0x" + std::string(c.address >= 0x10001000 ? "10001000" : "10000000");
        if (c.ram) {
            EXPECT_EQ(loaded, value) << std::hex << c.syscfg << " 0x" << c.address;
            EXPECT_FALSE(reported("at " + where + ": the cache holds")) << std::hex << c.address;
        } else {
            EXPECT_EQ(loaded, 0u) << std::hex << c.syscfg << " 0x" << c.address;
            EXPECT_TRUE(reported("read at " + where + ": the cache holds that part"))
                << std::hex << c.address;
            EXPECT_TRUE(reported("write at " + where + ": the cache holds that part"))
                << std::hex << c.address;
        }
        EXPECT_FALSE(reported("fault")) << "no abort";
    }
}

TEST_P(InternalSramWindow, TheBytesComeBackWithTheSramMode)
{
    b.bus().write(SYSCFG, 4, SRAM_MODE);
    ASSERT_EQ(store_and_load(0x10000100, 0x12345678), 0x12345678u);
    b.bus().write(SYSCFG, 4, FULL_CACHE);
    EXPECT_EQ(store_and_load(0x10000100, 0x9abcdef0), 0u);
    b.bus().write(SYSCFG, 4, SRAM_MODE);
    b.write_u32(SCRATCH, 0xe5912000); // ldr r2, [r1]
    b.write_u32(SCRATCH + 4, 0xeafffffe);
    b.set_reg(1, 0x10000100);
    b.set_reg(15, SCRATCH);
    b.run_until(b.now() + h.ms(0.01));
    EXPECT_EQ(b.cpu().reg(2), 0x12345678u) << "the store while the cache held the part was lost";
    // A reset gives the whole window back as SRAM.
    b.bus().write(SYSCFG, 4, FULL_CACHE);
    b.reset();
    EXPECT_EQ(store_and_load(0x10000100, 0x0badf00d), 0x0badf00du);
}

INSTANTIATE_TEST_SUITE_P(Timings, InternalSramWindow,
    ::testing::Values(board::CoreTiming::FIXED, board::CoreTiming::ARM7TDMI),
    [](const auto& info) { return info.param == board::CoreTiming::FIXED ? "fixed" : "arm7tdmi"; });

// The Unicorn core keeps the whole window as RAM in every mode, and the board says so
// once a cache mode takes a part of it.
TEST(InternalSramWindowOnUnicorn, StaysRamAndTheBoardSaysSo)
{
    board::BoardConfig config = test::default_config();
    config.cpu = board::CpuKind::UNICORN;
    test::Harness h { config };
    board::Board& b = h.board();
    auto kept_as_ram = [&b] {
        return std::any_of(b.reports().begin(), b.reports().end(), [](const std::string& text) {
            return text.find("keeps the internal SRAM") != std::string::npos;
        });
    };
    b.bus().write(SYSCFG, 4, SRAM_MODE);
    EXPECT_FALSE(kept_as_ram());
    b.bus().write(SYSCFG, 4, HALF_CACHE);
    EXPECT_TRUE(kept_as_ram());
}

} // namespace
