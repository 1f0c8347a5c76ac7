// Small firmware images assembled from source text with arm-none-eabi-as and linked at
// the firmware's address, for tests that need the board to run a few chosen instructions.
// Header-only; ARM_AS and ARM_LD, the tools' paths, are definitions of each test program.
#pragma once

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "files.h"

namespace test {

// Assembles `source` (its own directives included) for the ARM7TDMI, links it with its
// text at `text_address` (the firmware's, 0x0c100000, by default) and entry at `main`, and
// returns the ELF's path.
inline std::string assemble_image(
    const std::string& source, const std::string& name, const std::string& text_address = "0x0c100000")
{
    const std::string source_file = temp_file(name + ".S"), object = temp_file(name + ".o"),
                      elf = temp_file(name + ".elf");
    std::ofstream(source_file) << source;
    const std::string command = std::string(ARM_AS) + " -mcpu=arm7tdmi -o " + object + " " + source_file
        + " && " + ARM_LD + " -Ttext=" + text_address + " -e main -o " + elf + " " + object;
    if (std::system(command.c_str()) != 0)
        throw std::runtime_error("cannot assemble the test image " + name);
    return elf;
}

} // namespace test
