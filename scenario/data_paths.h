// Where the programs find the board's data (the scale's image, the ROM monitor, the screen
// bitmaps): beside an installed program, in ../share/s3cev40/ from the executable's own
// folder (read from /proc/self/exe), when that folder holds them; else where the build
// made them (the paths it baked in), so that the build tree runs as it is.
#pragma once

#include <string>

namespace scenario {

std::string firmware_elf_path(); // share/s3cev40/scale.elf
std::string monitor_elf_path(); // share/s3cev40/monitor.elf
std::string assets_dir_path(); // share/s3cev40/assets

} // namespace scenario
