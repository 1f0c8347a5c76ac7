// The screen bitmaps go only into an image that asks for them with the symbol
// __scale_pictures (the scale's linker script defines it), unless they are placed from a
// folder on purpose.
#include <gtest/gtest.h>

#include "assembled_image.h"
#include "harness.h"
#include "scenario/board_setup.h"

namespace {

constexpr std::uint32_t MENU_BMP = 0x0c210000;

std::string image(bool asks_for_pictures)
{
    return test::assemble_image(std::string("    .text\n    .global main\nmain:\n    b main\n")
            + (asks_for_pictures ? "    .global __scale_pictures\n    .set __scale_pictures, 0x0c210000\n"
                                 : ""),
        asks_for_pictures ? "asks" : "plain");
}

// The first two bytes at MENU.bmp's address once the board is made.
std::string start_of_menu_bitmap(const board::BoardConfig& config)
{
    board::Board board(config);
    const std::vector<std::uint8_t> bytes = board.read_bytes(MENU_BMP, 2);
    return std::string(bytes.begin(), bytes.end());
}

TEST(BoardSetup, TheBitmapsGoOnlyIntoAnImageThatAsksForThemOrWhenPlacedOnPurpose)
{
    const struct {
        const char* what;
        std::string firmware;
        bool placed_on_purpose;
        std::size_t bitmaps;
    } cases[] = {
        { "the scale", test::firmware_elf(), false, 5 },
        { "an image with the symbol", image(true), false, 5 },
        { "an image without it", image(false), false, 0 },
        { "an image without it, placed on purpose", image(false), true, 5 },
    };
    for (const auto& c : cases) {
        board::BoardConfig config
            = scenario::board_config(test::monitor_elf(), c.firmware, test::assets_dir());
        if (c.placed_on_purpose)
            scenario::place_pictures(config, test::assets_dir());
        EXPECT_EQ(config.extra_files.size(), c.bitmaps) << c.what;
        EXPECT_EQ(start_of_menu_bitmap(config), c.bitmaps ? std::string("BM") : std::string(2, '\0'))
            << c.what;
    }
}

} // namespace
