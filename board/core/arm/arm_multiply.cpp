// ARM multiplies: MUL and MLA, and the long forms UMULL, UMLAL, SMULL and SMLAL. With S
// they set N and Z; C and V keep their values (ARMv4 leaves them unpredictable).
#include "arm_handlers.h"
#include "board/core/alu.h"
#include "core.h"

namespace board::arm {

namespace {

void multiply(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    std::uint32_t result = r[op & 15] * r[(op >> 8) & 15];
    if (op & (1u << 21))
        result += r[(op >> 12) & 15];
    core.write_reg((op >> 16) & 15, result);
    if (op & (1u << 20))
        set_nz(core.regs.cpsr, result);
}

void multiply_long(Core& core, std::uint32_t op)
{
    std::uint32_t* r = core.regs.r;
    const unsigned lo = (op >> 12) & 15, hi = (op >> 16) & 15;
    std::uint32_t rm = r[op & 15], rs = r[(op >> 8) & 15];
    std::uint64_t result;
    if (op & (1u << 22)) {
        result = static_cast<std::uint64_t>(
            static_cast<std::int64_t>(static_cast<std::int32_t>(rm)) * static_cast<std::int32_t>(rs));
    } else {
        result = static_cast<std::uint64_t>(rm) * rs;
    }
    if (op & (1u << 21))
        result += (static_cast<std::uint64_t>(r[hi]) << 32) | r[lo];
    core.write_reg(lo, static_cast<std::uint32_t>(result));
    core.write_reg(hi, static_cast<std::uint32_t>(result >> 32));
    if (op & (1u << 20)) {
        std::uint32_t& cpsr = core.regs.cpsr;
        cpsr = (cpsr & ~(FLAG_N | FLAG_Z)) | (static_cast<std::uint32_t>(result >> 32) & FLAG_N)
            | (result == 0 ? FLAG_Z : 0);
    }
}

} // namespace

Handler arm_multiply(std::uint32_t word)
{
    return conditional<multiply>(word);
}

Handler arm_multiply_long(std::uint32_t word)
{
    return conditional<multiply_long>(word);
}

} // namespace board::arm
