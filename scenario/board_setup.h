// The board set-up of a normal run: the ROM monitor, the firmware image and, for an image
// that asks for them, the five screen bitmaps the scale expects in SDRAM.
#pragma once

#include <string>

#include "board/board.h"
#include "data_paths.h"

namespace scenario {

// The symbol by which an image asks for the screen bitmaps (the scale's linker script
// defines it).
constexpr const char* PICTURES_SYMBOL = "__scale_pictures";

// The monitor and firmware ELF images, and the bitmaps from `assets_dir` at their
// addresses when the firmware's symbol table has PICTURES_SYMBOL (a missing bitmap is
// reported on standard error and left out). Throws board::LoadError for a firmware file
// that is no ELF image.
board::BoardConfig board_config(
    const std::string& monitor_elf, const std::string& firmware_elf, const std::string& assets_dir);
// The same with this build's monitor, firmware and bitmaps.
board::BoardConfig default_board_config(const std::string& firmware_elf = firmware_elf_path());

// Places the five bitmaps from `dir` whatever the image asks (after clearing any others).
void place_pictures(board::BoardConfig& config, const std::string& dir);
// The addresses the bitmaps go to, for --help: "MENU.bmp at 0x0c210000, ...".
std::string pictures_placed();

} // namespace scenario
