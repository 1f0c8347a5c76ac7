// The flash bank at address 0: a plain store of any width leaves it unchanged and is
// reported as an access no model knows, and the core goes on; the loader's and a
// debugger's writes still change it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "cores.h"
#include "harness.h"

namespace {

constexpr std::uint32_t FLASH = 0x00100000; // past the monitor
constexpr std::uint32_t SCRATCH = 0x0c700000; // SDRAM the firmware does not use

bool reported(const board::Board& b, const std::string& part)
{
    return std::any_of(b.reports().begin(), b.reports().end(),
        [&](const std::string& text) { return text.find(part) != std::string::npos; });
}

class FlashBank : public ::testing::TestWithParam<board::CpuKind> { };

TEST_P(FlashBank, PlainStoresLeaveItUnchangedAndAreReported)
{
    board::BoardConfig config = test::default_config();
    config.cpu = GetParam();
    test::Harness h(config);
    board::Board& b = h.board();
    const std::vector<std::uint8_t> contents(16, 0x11);
    b.write_bytes(FLASH, contents);
    // mov r0, #FLASH; mov r1, #0x5a; str r1, [r0]; strh r1, [r0, #4]; strb r1, [r0, #8];
    // stmia r0, {r1, r2}; mov r3, #1; b .
    const std::uint32_t code[]
        = { 0xe3a00601, 0xe3a0105a, 0xe5801000, 0xe1c010b4, 0xe5c01008, 0xe8800006, 0xe3a03001, 0xeafffffe };
    for (std::uint32_t i = 0; i < std::size(code); ++i)
        b.write_u32(SCRATCH + 4 * i, code[i]);
    b.set_reg(3, 0);
    b.set_reg(15, SCRATCH);
    const std::size_t exceptions = b.exceptions().size();
    h.run_for_ms(1);

    EXPECT_EQ(b.read_bytes(FLASH, contents.size()), contents);
    EXPECT_EQ(b.reg(3), 1u) << "the stores completed";
    EXPECT_EQ(b.exceptions().size(), exceptions) << "no abort";
    for (const char* text : { "write of 4 bytes at 0x00100000", "write of 2 bytes at 0x00100004",
             "write of 1 byte at 0x00100008", "write of 4 bytes at 0x00100004" }) {
        EXPECT_TRUE(reported(b, text)) << text;
    }

    b.write_u32(FLASH, 0xfeedface);
    EXPECT_EQ(b.read_u32(FLASH), 0xfeedfaceu) << "a debugger's write";
}

INSTANTIATE_TEST_SUITE_P(Cores, FlashBank, ::testing::ValuesIn(test::all_cores()),
    [](const auto& info) { return test::core_name(info.param); });

} // namespace
