// The ARM instruction classes: each file picks the handler for a word of its class.
#pragma once

#include <cstdint>

#include "decoded.h"

namespace board::arm {

Handler arm_data_processing(std::uint32_t word);
Handler arm_multiply(std::uint32_t word);
Handler arm_multiply_long(std::uint32_t word);
Handler arm_single_transfer(std::uint32_t word);
Handler arm_halfword_transfer(std::uint32_t word);
Handler arm_swap(std::uint32_t word);
Handler arm_block_transfer(std::uint32_t word);
Handler arm_branch(std::uint32_t word);
Handler arm_branch_exchange(std::uint32_t word);
Handler arm_status_read(std::uint32_t word);
Handler arm_status_write(std::uint32_t word);
Handler arm_software_interrupt(std::uint32_t word);
Handler arm_undefined(std::uint32_t word);

} // namespace board::arm
