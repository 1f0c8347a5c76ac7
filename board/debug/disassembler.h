// A small disassembler of the ARMv4T instruction sets, for the instruction trace: every
// ARM and Thumb form the ARM7TDMI runs, in the assembler's usual syntax (immediates in
// hexadecimal, branch targets as addresses). Coprocessor instructions are named by class.
#pragma once

#include <cstdint>
#include <string>

namespace board::debug {

// The ARM instruction `word` at `address`.
std::string disassemble_arm(std::uint32_t word, std::uint32_t address);
// The Thumb instruction `halfword` at `address` (each half of BL on its own).
std::string disassemble_thumb(std::uint16_t halfword, std::uint32_t address);

} // namespace board::debug
