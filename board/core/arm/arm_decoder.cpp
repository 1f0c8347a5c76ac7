// Turns an ARM instruction word into its handler.
//
// ARMv4 choices where the architecture leaves an encoding unpredictable (the differential
// test's generator avoids these, the reference core models a different chip there):
// - condition NV: never executes (ARMv4 reserves it; later cores use it for BLX and PLD);
// - the encodings of later architectures (BLX, CLZ, the saturating and DSP instructions,
//   LDRD/STRD) and MRS/MSR with the wrong fixed bits are undefined;
// - a stored PC (STR, STM, a register-shifted operand) is the address plus 12;
// - an aborted load or store writes no loaded register but writes the base back (the
//   ARM7TDMI's base updated abort model); a load into its own base register with
//   write-back ends with the loaded value;
// - STM with the base in the list and write-back stores the new base unless the base is
//   the lowest register; an empty list transfers PC and moves the base by 64;
// - a write to PC ignores bits 1-0 in ARM state and loads never change the state (no
//   interworking on LDR or LDM to PC before ARMv5);
// - MSR never changes the T bit; a mode field that names no mode keeps the mode; the
//   reserved CPSR bits read as zero; SPSR in user and system modes reads as CPSR and
//   ignores writes, and an S instruction writing PC there leaves CPSR as it is;
// - multiplies leave C and V as they were; STRH ignores address bit 0, LDRH at an odd
//   address rotates the halfword below right by 8 bits and LDRSH there sign-extends the
//   byte at the address (the ARM7TDMI's unaligned halfwords);
// - an unaligned word load rotates the word, an unaligned store ignores bits 1-0.
#include "arm_handlers.h"
#include "core.h"

namespace board::arm {

namespace {

bool is_test_without_s(std::uint32_t word)
{
    std::uint32_t opcode = (word >> 21) & 15;
    return opcode >= 8 && opcode <= 11 && !(word & (1u << 20));
}

Handler decode_handler(std::uint32_t word)
{
    switch ((word >> 25) & 7) {
    case 0:
        if ((word & 0x0fc000f0) == 0x00000090)
            return arm_multiply(word);
        if ((word & 0x0f8000f0) == 0x00800090)
            return arm_multiply_long(word);
        if ((word & 0x0fb00ff0) == 0x01000090)
            return arm_swap(word);
        if ((word & 0x90) == 0x90) {
            Handler h = (word & 0x60) ? arm_halfword_transfer(word) : nullptr;
            return h ? h : arm_undefined(word);
        }
        if ((word & 0x0ffffff0) == 0x012fff10)
            return arm_branch_exchange(word);
        if ((word & 0x0fbf0fff) == 0x010f0000)
            return arm_status_read(word);
        if ((word & 0x0fb0fff0) == 0x0120f000)
            return arm_status_write(word);
        if (is_test_without_s(word))
            return arm_undefined(word);
        return arm_data_processing(word);
    case 1:
        if ((word & 0x0fb0f000) == 0x0320f000)
            return arm_status_write(word);
        if (is_test_without_s(word))
            return arm_undefined(word);
        return arm_data_processing(word);
    case 2: return arm_single_transfer(word);
    case 3: return (word & 0x10) ? arm_undefined(word) : arm_single_transfer(word);
    case 4: return arm_block_transfer(word);
    case 5: return arm_branch(word);
    case 6: return arm_undefined(word);
    default: return (word & (1u << 24)) ? arm_software_interrupt(word) : arm_undefined(word);
    }
}

} // namespace

Decoded decode_arm(std::uint32_t word)
{
    Decoded decoded;
    decoded.handler = decode_handler(word);
    decoded.op = word;
    return decoded;
}

} // namespace board::arm
