// The watchdog timer: its register table, the counter worked out from the clock, and the
// time-out that requests an interrupt or resets the board.
#include "watchdog.h"

#include <algorithm>

#include "interrupt_controller.h"

namespace board {

namespace {
using W = Watchdog;
constexpr std::uint32_t INTERRUPT_ENABLE = 1u << 2, RESET_ENABLE = 1u << 0;

constexpr Register REGISTERS[] = {
    { W::WTCON, "WTCON", 0x8021, 0xff3d },
    { W::WTDAT, "WTDAT", 0x8000, 0xffff },
    { W::WTCNT, "WTCNT", 0x8000, 0xffff, Access::READ_WRITE, 4, Kept::BY_DEVICE },
};
constexpr RegisterTable TABLE = REGISTERS;
static_assert(TABLE.fits(Watchdog::SIZE / 4));
} // namespace

Watchdog::Watchdog(Services& services)
    : Device(services, "watchdog", BASE, SIZE)
    , registers_(REGISTERS)
{
    reset();
}

void Watchdog::reset()
{
    registers_.reset();
    count_ = TABLE.reset(WTCNT);
    since_ = services().now();
    reschedule();
}

Cycles Watchdog::cycles_per_count() const
{
    const std::uint32_t wtcon = registers_[WTCON];
    Cycles prescaler = (wtcon >> 8) & 0xff;
    Cycles division = 16u << ((wtcon >> 3) & 3);
    return (prescaler + 1) * division;
}

void Watchdog::save_state(StateWriter& out) const
{
    registers_.save_state(out);
    out.u32(count_);
    out.u64(since_);
    out.u64(timeout_at_);
    services().scheduler().save_event(out, event_);
}

void Watchdog::load_state(StateReader& in)
{
    registers_.load_state(in);
    count_ = in.u32();
    since_ = in.u64();
    timeout_at_ = in.u64();
    event_ = services().scheduler().load_event(in, [this] { timed_out(); });
}

std::uint32_t Watchdog::count_at(Cycles t) const
{
    if (!enabled() || t <= since_) {
        return count_;
    }
    Cycles ticks = (t - since_) / cycles_per_count();
    return ticks >= count_ ? 0 : count_ - static_cast<std::uint32_t>(ticks);
}

// Moves the reference to the last count at or before t, so that a setting can change from
// there.
void Watchdog::settle(Cycles t)
{
    // Time spent switched off is skipped, so a timer enabled later goes on from the held count.
    if (!enabled() || t <= since_) {
        since_ = std::max(since_, t);
        return;
    }
    Cycles ticks = (t - since_) / cycles_per_count();
    count_ = count_at(t);
    // Advances by whole counts only, to keep the part of a count already elapsed: at 2064 cycles
    // per count and 5000 elapsed, since_ moves by 4128 and 872 cycles carry over.
    since_ += ticks * cycles_per_count();
}

// A count of 0 (WTCNT written 0, or reloaded from a WTDAT of 0) times out at the next
// tick: the counter acts on its clock, so a time-out never comes sooner than one tick
// after the last.
Cycles Watchdog::ticks_to_timeout() const
{
    return std::max<Cycles>(count_, 1);
}

void Watchdog::reschedule()
{
    services().scheduler().cancel(event_);
    event_ = 0;
    timeout_at_ = NEVER;
    if (!enabled()) {
        return;
    }
    timeout_at_ = since_ + ticks_to_timeout() * cycles_per_count();
    event_ = services().scheduler().at(timeout_at_, [this] { timed_out(); });
}

void Watchdog::timed_out()
{
    event_ = 0;
    count_ = registers_[WTDAT];
    since_ = timeout_at_;
    std::uint32_t wtcon = registers_[WTCON];
    reschedule();
    if (wtcon & INTERRUPT_ENABLE) {
        services().intc().request(Irq::WDT);
    }
    if (wtcon & RESET_ENABLE) {
        services().report("watchdog timed out: the board is reset");
        services().reset_board();
    }
}

bool Watchdog::peek(std::uint32_t offset, unsigned, Cycles at, std::uint32_t& value) const
{
    if (!registers_.lists(offset))
        return false;
    value = offset == WTCNT ? count_at(at) : registers_[offset];
    return true;
}

Cycles Watchdog::next_change(std::uint32_t offset, Cycles after) const
{
    if (offset != WTCNT || !enabled()) {
        return NEVER;
    }
    Cycles period = cycles_per_count();
    // Finds the first tick strictly after `after`: exactly on a tick, the answer is the following
    // one. Past the time-out the reload breaks the countdown, hence NEVER.
    Cycles ticks = after < since_ ? 1 : (after - since_) / period + 1;
    Cycles next_tick = since_ + ticks * period;
    return next_tick <= timeout_at_ ? next_tick : NEVER;
}

std::uint32_t Watchdog::read(std::uint32_t offset, unsigned width)
{
    std::uint32_t value = 0;
    peek(offset, width, services().now(), value);
    return value;
}

void Watchdog::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    settle(services().now());
    if (offset == WTCNT) {
        count_ = value & TABLE.at(WTCNT).bits;
        since_ = services().now();
    } else {
        registers_.write(offset, value);
    }
    reschedule();
}

} // namespace board
