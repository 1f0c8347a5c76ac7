// Where the board starts an image of one's own, on both cores: at the ELF's entry point
// wherever it lies in the image (not at 0x0c100000 by rule), in Thumb state for a Thumb
// entry, in an image linked below 0x0c100000, and for a raw image at the entry it is given.
#include <gtest/gtest.h>

#include <fstream>

#include "assembled_image.h"
#include "board/board.h"
#include "cores.h"
#include "harness.h"

namespace {

constexpr std::uint32_t MARKER = 0x0c0f0000, STARTED_RIGHT = 0x600d, STARTED_WRONG = 0xbad;

// Code that writes `value` to MARKER and stops, at `label`, in ARM or Thumb state.
std::string store_marker(const std::string& label, std::uint32_t value, bool thumb = false)
{
    return std::string(thumb ? "    .thumb\n    .thumb_func\n" : "    .arm\n") + label
        + ":\n    ldr r0, =" + std::to_string(MARKER) + "\n    ldr r1, =" + std::to_string(value)
        + "\n    str r1, [r0]\n    b .\n    .align 2\n    .ltorg\n";
}

class ImageStart : public ::testing::TestWithParam<board::CpuKind> {
protected:
    // Runs the board 10 ms from reset and returns what the image left at MARKER.
    std::uint32_t marker_after_start(board::BoardConfig config)
    {
        config.monitor_elf = test::monitor_elf();
        config.cpu = GetParam();
        board::Board board(config);
        board.run_until(board.cycles_from_seconds(0.01));
        return board.read_u32(MARKER);
    }
    std::uint32_t marker_after_start(const std::string& elf)
    {
        board::BoardConfig config;
        config.firmware_elf = elf;
        return marker_after_start(config);
    }
};

TEST_P(ImageStart, AnElfStartsAtItsEntryPoint)
{
    const std::string header = "    .syntax unified\n    .text\n    .global main\n";
    struct Case {
        const char* what;
        std::string source;
        const char* text_address;
    };
    const Case cases[] = {
        { "main after another function",
            header + store_marker("first", STARTED_WRONG) + store_marker("main", STARTED_RIGHT),
            "0x0c100000" },
        { "a Thumb main",
            header + store_marker("first", STARTED_WRONG) + store_marker("main", STARTED_RIGHT, true),
            "0x0c100000" },
        { "linked at the start of SDRAM", header + store_marker("main", STARTED_RIGHT), "0x0c000000" },
    };
    for (const Case& c : cases) {
        const std::string elf = test::assemble_image(c.source, "entry", c.text_address);
        EXPECT_EQ(marker_after_start(elf), STARTED_RIGHT) << c.what;
    }
}

TEST_P(ImageStart, ARawImageStartsAtTheEntryGivenOrItsFirstByte)
{
    // b . ; b . ; then at +8: ldr r0, [pc, #8]; ldr r1, [pc, #8]; str r1, [r0]; b .;
    // MARKER; STARTED_RIGHT.
    const std::uint32_t words[]
        = { 0xeafffffe, 0xeafffffe, 0xe59f0008, 0xe59f1008, 0xe5801000, 0xeafffffe, MARKER, STARTED_RIGHT };
    const std::string path = test::temp_file("raw.bin");
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(words), sizeof words);
    for (const std::uint32_t base : { board::Board::SRAM_BASE, board::Board::RAM_BASE, 0x00100000u }) {
        board::BoardConfig config;
        config.firmware_bin = board::BinaryImage { path, base, base + 8 };
        EXPECT_EQ(marker_after_start(config), STARTED_RIGHT) << std::hex << base;
        config.firmware_bin->entry = base;
        EXPECT_EQ(marker_after_start(config), 0u)
            << "started at the first byte, it loops there: " << std::hex << base;
    }
}

INSTANTIATE_TEST_SUITE_P(Cores, ImageStart, ::testing::ValuesIn(test::all_cores()),
    [](const auto& info) { return test::core_name(info.param); });

} // namespace
