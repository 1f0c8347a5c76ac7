#include "core.h"

namespace board::arm {

void decode_on_first_run(Core& core, std::uint32_t)
{
    const bool thumb = core.regs.thumb();
    // The run loop has the page already: this finds it, and the entry in it.
    Decoded* page = core.memory.code_page(core.pc, thumb);
    Decoded& entry = page[(core.pc & (Memory::PAGE_BYTES - 1)) >> (thumb ? 1 : 2)];
    entry = thumb ? decode_thumb(core.memory.fetch_raw(core.pc, true))
                  : decode_arm(core.memory.fetch_raw(core.pc, false));
    entry.handler(core, entry.op);
}

} // namespace board::arm
