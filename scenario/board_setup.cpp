// The board set-up of a normal run: the monitor, the firmware and, when the firmware asks
// for them, the screen bitmaps at the addresses the scale reads them from.
#include "board_setup.h"

#include <cstdint>
#include <cstdio>
#include <fstream>

namespace scenario {

namespace {

struct ScreenBitmap {
    const char* name;
    std::uint32_t address;
};

// Both the loading and the help text walk this table, so an entry changed here changes both. The
// gaps bound the file sizes: MENU.bmp has 0x10000 bytes, 64 KB, before FRUTAS1.bmp begins.
constexpr ScreenBitmap SCREEN_BITMAPS[] = {
    { "MENU.bmp", 0x0c210000 },
    { "FRUTAS1.bmp", 0x0c220000 },
    { "FRUTAS2.bmp", 0x0c230000 },
    { "VERDURAS1.bmp", 0x0c250000 },
    { "VERDURAS2.bmp", 0x0c260000 },
};

bool asks_for_pictures(const std::string& firmware_elf)
{
    // With no firmware there is no symbol table to read, and so no bitmaps are asked for.
    if (firmware_elf.empty())
        return false;
    const board::Symbols symbols = board::elf_symbols(firmware_elf);
    // Only the presence of the symbol counts; its value is not used.
    return symbols.find(PICTURES_SYMBOL) != symbols.end();
}

} // namespace

void place_pictures(board::BoardConfig& config, const std::string& dir)
{
    // Clearing first means a second call replaces the list instead of adding the bitmaps twice.
    config.extra_files.clear();
    for (const ScreenBitmap& bitmap : SCREEN_BITMAPS) {
        std::string path = dir + "/" + bitmap.name;
        // Opening the file is the whole test. The contents are not checked here, and a missing
        // bitmap does not stop the ones after it.
        if (std::ifstream(path).good()) {
            config.extra_files.push_back({ path, bitmap.address });
        } else {
            std::fprintf(
                stderr, "s3cev40-sim: screen bitmap %s is missing; its screen shows garbage\n", path.c_str());
        }
    }
}

std::string pictures_placed()
{
    std::string text;
    for (const ScreenBitmap& bitmap : SCREEN_BITMAPS) {
        // The longest item, ", VERDURAS1.bmp at 0x0c250000", takes 29 characters and the ending
        // null. A name too long for the buffer would be cut short by snprintf.
        char item[48];
        std::snprintf(
            item, sizeof item, "%s%s at 0x%08x", text.empty() ? "" : ", ", bitmap.name, bitmap.address);
        text += item;
    }
    return text;
}

board::BoardConfig board_config(
    const std::string& monitor_elf, const std::string& firmware_elf, const std::string& assets_dir)
{
    board::BoardConfig config;
    config.monitor_elf = monitor_elf;
    config.firmware_elf = firmware_elf;
    if (asks_for_pictures(firmware_elf))
        place_pictures(config, assets_dir);
    return config;
}

board::BoardConfig default_board_config(const std::string& firmware_elf)
{
    return board_config(monitor_elf_path(), firmware_elf, assets_dir_path());
}

} // namespace scenario
