// The board set-up of a normal run: the ROM monitor, the firmware image and the five
// screen bitmaps the firmware expects in SDRAM.
#pragma once

#include <string>

#include "board/board.h"

namespace scenario {

// The monitor and firmware ELF images and the bitmaps from `assets_dir` at their addresses
// (a missing bitmap is reported on standard error and left out).
board::BoardConfig board_config(
    const std::string& monitor_elf, const std::string& firmware_elf, const std::string& assets_dir);
// The same with this build's monitor, firmware and bitmaps.
board::BoardConfig default_board_config(const std::string& firmware_elf = S3CEV40_FIRMWARE_ELF);

} // namespace scenario
