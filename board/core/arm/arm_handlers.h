// The ARM instruction classes: each file picks the handler for a word of its class.
#pragma once

#include <cstdint>

#include "core.h"
#include "decoded.h"

namespace board::arm {

// Handlers test their own condition, so that run loops call every one without a test: a
// word whose condition is "always" gets H itself, any other H behind the test.
template <Handler H> void if_condition_passes(Core& core, std::uint32_t op)
{
    if (condition_passes_fast(op >> 28, core.regs.cpsr))
        H(core, op);
}
template <Handler H> Handler conditional(std::uint32_t word)
{
    return (word >> 28) == 0xe ? H : if_condition_passes<H>;
}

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
