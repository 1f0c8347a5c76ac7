// s3cev40-svd: writes the chip's device registers as the virtual board models them, as a
// CMSIS-SVD file (to FILE, or to standard output), for an IDE's peripheral view.
#include <cstdio>
#include <fstream>
#include <iostream>

#include "board/board.h"
#include "board/debug/svd.h"
#include "scenario/data_paths.h"

int main(int argc, char** argv)
{
    if (argc > 2 || (argc == 2 && argv[1][0] == '-')) {
        std::fprintf(stderr, "usage: s3cev40-svd [FILE.svd]\n");
        return 2;
    }
    board::BoardConfig config;
    config.monitor_elf = scenario::monitor_elf_path(); // a board needs its ROM; no image
    const board::Board board(config);
    const std::string svd = board::chip_svd(board.devices());
    if (argc == 1) {
        std::cout << svd;
        return 0;
    }
    std::ofstream out(argv[1], std::ios::binary);
    out << svd;
    out.close();
    if (!out) {
        std::fprintf(stderr, "s3cev40-svd: %s cannot be written\n", argv[1]);
        return 2;
    }
    return 0;
}
