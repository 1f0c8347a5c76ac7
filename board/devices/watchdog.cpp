/*
 * Models a down counter without stepping it: the object keeps a count and the time at which it
 * held, and works out later values from the cycles elapsed since. One scheduler event stands for
 * the next time-out, so it has to be replaced whenever the count, the rate or the enable bit
 * changes. A register write therefore settles the count under the old settings, changes the
 * register and reschedules, while a time-out reloads, reschedules and only then raises its
 * effects.
 */
#include "watchdog.h"

#include <algorithm>

#include "interrupt_controller.h"

namespace board {

namespace {
enum : std::uint32_t { WTCON = 0x0, WTDAT = 0x4, WTCNT = 0x8 };
constexpr std::uint32_t WTCON_RESET = 0x8021, WTDAT_RESET = 0x8000, WTCNT_RESET = 0x8000;
constexpr std::uint32_t INTERRUPT_ENABLE = 1u << 2, RESET_ENABLE = 1u << 0;
constexpr std::uint32_t WTCON_BITS = 0xff3d;
} // namespace

Watchdog::Watchdog(Services& services)
    : Device(services, "watchdog", BASE, 0xc)
{
    reset();
}

void Watchdog::reset()
{
    wtcon_ = WTCON_RESET;
    wtdat_ = WTDAT_RESET;
    count_ = WTCNT_RESET;
    since_ = services().now();
    reschedule();
}

const char* Watchdog::register_name(std::uint32_t offset) const
{
    switch (offset) {
    case WTCON: return "WTCON";
    case WTDAT: return "WTDAT";
    case WTCNT: return "WTCNT";
    default: return nullptr;
    }
}

// After reset WTCON is 0x8021, so prescaler 0x80 and division 16 give (128 + 1) x 16 = 2064 cycles
// per count.
Cycles Watchdog::cycles_per_count() const
{
    Cycles prescaler = (wtcon_ >> 8) & 0xff;
    Cycles division = 16u << ((wtcon_ >> 3) & 3);
    return (prescaler + 1) * division;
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
    count_ = wtdat_;
    // The due time, not the current time, is the new reference, so a late call does not shift
    // later time-outs.
    since_ = timeout_at_;
    std::uint32_t wtcon = wtcon_;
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
    switch (offset) {
    case WTCON: value = wtcon_; return true;
    case WTDAT: value = wtdat_; return true;
    case WTCNT: value = count_at(at); return true;
    default: return false;
    }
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
    switch (offset) {
    case WTCON: wtcon_ = value & WTCON_BITS; break;
    case WTDAT: wtdat_ = value & 0xffff; break;
    case WTCNT:
        count_ = value & 0xffff;
        since_ = services().now();
        break;
    default: break;
    }
    reschedule();
}

} // namespace board
