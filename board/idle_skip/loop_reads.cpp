// What a polling loop reads: memory, or a device register peeked at its instruction's time.
#include "loop_reads.h"

namespace board {

bool LoopReads::peek(
    std::uint32_t address, unsigned width, Cycles index, std::uint32_t& value, Cycles& next_change)
{
    // The device register last read is not memory; anything else may be.
    if (address != device_address_) {
        value = 0;
        if (memory_.read_memory(address, &value, width)) {
            next_change = NEVER;
            return true;
        }
        device_address_ = address;
        device_ = bus_.device_at(address, offset_);
    }
    const Cycles at = now_ + timing_.time_until(index);
    if (!device_ || !device_->peek(offset_, width, at, value))
        return false;
    if (width < 4)
        value &= (1u << (8 * width)) - 1;
    const Cycles change = device_->next_change(offset_, at);
    next_change = change == NEVER ? NEVER : timing_.first_starting_after(change > now_ ? change - now_ : 0);
    return true;
}

} // namespace board
