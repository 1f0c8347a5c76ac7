/*
 * Builds the board configuration a run starts from: the monitor image, the caller's firmware and
 * the screen bitmaps, each with the fixed address it is loaded at.
 */
#include <cstdio>
#include <fstream>

#include "scenario.h"

namespace scenario {

board::BoardConfig default_board_config(const std::string& firmware_elf)
{
    static const std::pair<const char*, std::uint32_t> BITMAPS[] = {
        { "MENU.bmp", 0x0c210000 },
        { "FRUTAS1.bmp", 0x0c220000 },
        { "FRUTAS2.bmp", 0x0c230000 },
        { "VERDURAS1.bmp", 0x0c250000 },
        { "VERDURAS2.bmp", 0x0c260000 },
    };
    board::BoardConfig config;
    config.monitor_elf = S3CEV40_MONITOR_ELF;
    config.firmware_elf = firmware_elf;
    for (const auto& [name, address] : BITMAPS) {
        std::string path = std::string(S3CEV40_ASSETS_DIR) + "/" + name;
        // A missing bitmap gets a warning and stays out of extra_files, so the caller still gets a
        // configuration it can use.
        if (std::ifstream(path).good()) {
            config.extra_files.push_back({ path, address });
        } else {
            std::fprintf(
                stderr, "s3cev40-sim: screen bitmap %s is missing; its screen shows garbage\n", path.c_str());
        }
    }
    return config;
}

} // namespace scenario
