// The PWM timers: their register table, counts worked out from the clock, the underflow
// events, and the first tick at which a count read meets a test (for idle skipping).
#include "pwm_timers.h"

#include <algorithm>
#include <string>

#include "interrupt_controller.h"

namespace board {

namespace {
enum : std::uint32_t { TCFG0 = 0x00, TCFG1 = 0x04, TCON = 0x08, TCNTB5 = 0x48, TCNTO5 = 0x4c };
constexpr std::uint32_t FIRST_TIMER_REGISTER = 0x0c; // TCNTB0; timers 0..4 each have three
constexpr std::uint32_t TIMER_STRIDE = 12;

enum class Kind { NONE, TCNTB, TCMPB, TCNTO };
struct TimerRegister {
    Kind kind;
    int timer;
};

constexpr TimerRegister decode_slowly(std::uint32_t offset)
{
    if (offset == TCNTB5)
        return { Kind::TCNTB, 5 };
    if (offset == TCNTO5)
        return { Kind::TCNTO, 5 };
    if (offset < FIRST_TIMER_REGISTER || offset >= FIRST_TIMER_REGISTER + 5 * TIMER_STRIDE
        || offset % 4 != 0) {
        return { Kind::NONE, -1 };
    }
    std::uint32_t relative = offset - FIRST_TIMER_REGISTER;
    constexpr Kind BY_SLOT[3] = { Kind::TCNTB, Kind::TCMPB, Kind::TCNTO };
    return { BY_SLOT[(relative % TIMER_STRIDE) / 4], static_cast<int>(relative / TIMER_STRIDE) };
}

// Every word offset up to the last register, decoded once: the idle skipper peeks TCNTOn
// many times a millisecond.
constexpr std::uint32_t DECODED_WORDS = TCNTO5 / 4 + 1;
struct DecodeTable {
    TimerRegister words[DECODED_WORDS];
    constexpr DecodeTable()
        : words {}
    {
        for (std::uint32_t i = 0; i < DECODED_WORDS; ++i)
            words[i] = decode_slowly(4 * i);
    }
};
constexpr DecodeTable DECODED {};

TimerRegister decode(std::uint32_t offset)
{
    if (offset % 4 != 0 || offset / 4 >= DECODED_WORDS)
        return { Kind::NONE, -1 };
    return DECODED.words[offset / 4];
}

// Timer 0: bits 0..4 (with dead zone); timers 1..4: four bits each from bit 8; timer 5:
// bits 24..26 (no inverter).
constexpr std::uint32_t TCON_BITS = 0x07ffff1f;
constexpr std::uint32_t TCFG1_BITS = 0x0fffffff;
constexpr std::uint32_t BUFFER_BITS = 0xffff;

constexpr Register count_register(std::uint32_t offset, const char* name)
{
    return { offset, name, 0, BUFFER_BITS, Access::READ_ONLY, 4, Kept::BY_DEVICE };
}
constexpr Register REGISTERS[] = {
    { TCFG0, "TCFG0", 0 },
    { TCFG1, "TCFG1", 0, TCFG1_BITS },
    { TCON, "TCON", 0, TCON_BITS },
    { 0x0c, "TCNTB0", 0, BUFFER_BITS },
    { 0x10, "TCMPB0", 0, BUFFER_BITS },
    count_register(0x14, "TCNTO0"),
    { 0x18, "TCNTB1", 0, BUFFER_BITS },
    { 0x1c, "TCMPB1", 0, BUFFER_BITS },
    count_register(0x20, "TCNTO1"),
    { 0x24, "TCNTB2", 0, BUFFER_BITS },
    { 0x28, "TCMPB2", 0, BUFFER_BITS },
    count_register(0x2c, "TCNTO2"),
    { 0x30, "TCNTB3", 0, BUFFER_BITS },
    { 0x34, "TCMPB3", 0, BUFFER_BITS },
    count_register(0x38, "TCNTO3"),
    { 0x3c, "TCNTB4", 0, BUFFER_BITS },
    { 0x40, "TCMPB4", 0, BUFFER_BITS },
    count_register(0x44, "TCNTO4"),
    { TCNTB5, "TCNTB5", 0, BUFFER_BITS },
    count_register(TCNTO5, "TCNTO5"),
};
constexpr RegisterTable TABLE = REGISTERS;
static_assert(TABLE.fits(PwmTimers::SIZE / 4));

constexpr std::uint32_t tcntb_offset(int n)
{
    return n == 5 ? TCNTB5 : FIRST_TIMER_REGISTER + TIMER_STRIDE * static_cast<std::uint32_t>(n);
}
constexpr std::uint32_t tcnto_offset(int n)
{
    return n == 5 ? TCNTO5 : FIRST_TIMER_REGISTER + TIMER_STRIDE * static_cast<std::uint32_t>(n) + 8;
}
// The table agrees with the decoding of offsets.
constexpr bool table_matches_decoding()
{
    for (int n = 0; n < PwmTimers::TIMERS; ++n) {
        if (decode_slowly(tcntb_offset(n)).kind != Kind::TCNTB
            || decode_slowly(tcnto_offset(n)).kind != Kind::TCNTO || TABLE.find(tcntb_offset(n)) == nullptr
            || TABLE.find(tcnto_offset(n)) == nullptr)
            return false;
    }
    for (const Register& row : TABLE) {
        if ((decode_slowly(row.offset).kind == Kind::TCNTO) != (row.kept == Kept::BY_DEVICE))
            return false;
    }
    return true;
}
static_assert(table_matches_decoding());
constexpr std::uint32_t START = 0x1, MANUAL_UPDATE = 0x2;
constexpr unsigned DMA_SHIFT = 24;

// What a timer's 4-bit TCFG1 field selects. Codes 0 to 3 divide by 2, 4, 8 and 16 on
// every timer; codes 01xx divide by 32 on timers 0 to 3 and select the external input on
// timers 4 (TCLK) and 5 (EXTCLK). The chip's table lists no code with bit 3 set: those are
// left unmodelled and stop the timer, with a report.
enum class Source { DIVIDER, EXTERNAL, UNLISTED };
constexpr std::uint32_t EXTERNAL_CODES = 0x4, UNLISTED_CODES = 0x8;
constexpr Source source_of(int n, std::uint32_t code)
{
    if (code & UNLISTED_CODES)
        return Source::UNLISTED;
    return (code & EXTERNAL_CODES) && n >= 4 ? Source::EXTERNAL : Source::DIVIDER;
}
// log2 of the divider a listed code selects.
constexpr unsigned divider_shift(std::uint32_t code)
{
    return code & EXTERNAL_CODES ? 5 : code + 1;
}

constexpr int field_shift(int n)
{
    return n == 0 ? 0 : 4 + 4 * n;
}

// A timer's bits in TCON: timer 0 has the dead zone bit too, timer 5 no inverter.
constexpr std::uint32_t field_mask(int n)
{
    const std::uint32_t bits = n == 0 ? 0x1f : n == 5 ? 0x7 : 0xf;
    return bits << field_shift(n);
}

// TCON's layout, worked out once: each timer's field (its mask and shift, its start and
// auto-reload bits: auto-reload is the field's bit 3, but bit 2 for timer 5, which has no
// inverter), every manual update bit, and the timer whose field holds each bit (TIMERS:
// none; a written value keeps only the fields' bits), so that a write visits only the
// fields it touches.
struct TconLayout {
    std::uint32_t mask[PwmTimers::TIMERS];
    std::uint8_t shift[PwmTimers::TIMERS];
    std::uint32_t start[PwmTimers::TIMERS];
    std::uint32_t auto_reload[PwmTimers::TIMERS];
    std::uint32_t manual_updates;
    std::uint8_t timer_of_bit[32];
    constexpr TconLayout()
        : mask {}
        , shift {}
        , start {}
        , auto_reload {}
        , manual_updates {}
        , timer_of_bit {}
    {
        for (int n = 0; n < PwmTimers::TIMERS; ++n) {
            mask[n] = field_mask(n);
            shift[n] = static_cast<std::uint8_t>(field_shift(n));
            start[n] = START << field_shift(n);
            auto_reload[n] = 1u << (field_shift(n) + (n == 5 ? 2 : 3));
            manual_updates |= MANUAL_UPDATE << field_shift(n);
        }
        for (int b = 0; b < 32; ++b) {
            timer_of_bit[b] = PwmTimers::TIMERS;
            for (int n = 0; n < PwmTimers::TIMERS; ++n) {
                if ((field_mask(n) >> b) & 1)
                    timer_of_bit[b] = static_cast<std::uint8_t>(n);
            }
        }
    }
};
constexpr TconLayout TCON_LAYOUT {};

Irq irq_of(int n)
{
    return static_cast<Irq>(static_cast<int>(Irq::TIMER0) - n);
}
} // namespace

PwmTimers::PwmTimers(Services& services)
    : Device(services, "PWM timers", BASE, SIZE)
    , scheduler_(services.scheduler())
    , registers_(REGISTERS)
{
    update_periods();
}

void PwmTimers::reset()
{
    for (int n = 0; n < TIMERS; ++n) {
        scheduler_.cancel(timers_[n].event);
        timers_[n] = Timer {};
        timers_[n].count = static_cast<std::uint16_t>(TABLE.reset(tcnto_offset(n)));
    }
    registers_.reset();
    clocked_ = services().clock_on(CLOCK_GATE);
    update_periods();
}

void PwmTimers::save_state(StateWriter& out) const
{
    registers_.save_state(out);
    out.boolean(clocked_);
    out.boolean(reported_start_while_updating_);
    for (const Timer& timer : timers_) {
        out.u16(timer.count);
        out.u64(timer.since);
        out.u64(timer.underflow_at);
        scheduler_.save_event(out, timer.event);
    }
}

// The periods follow from TCFG0, TCFG1 and the clock.
void PwmTimers::load_state(StateReader& in)
{
    registers_.load_state(in);
    clocked_ = in.boolean();
    reported_start_while_updating_ = in.boolean();
    update_periods();
    for (int n = 0; n < TIMERS; ++n) {
        Timer& timer = timers_[n];
        timer.count = in.u16();
        timer.since = in.u64();
        timer.underflow_at = in.u64();
        timer.event = scheduler_.load_event(in, [this, n] { underflow(n); });
        if (timer.period == 0 && running(n))
            throw StateError("corrupt state: PWM timer " + std::to_string(n) + " runs without a clock");
    }
}

std::uint16_t PwmTimers::tcntb(int n) const
{
    return static_cast<std::uint16_t>(registers_[tcntb_offset(n)]);
}

[[gnu::always_inline]] inline bool PwmTimers::started(int n) const
{
    return registers_[TCON] & TCON_LAYOUT.start[n];
}

[[gnu::always_inline]] inline bool PwmTimers::manually_updating(int n) const
{
    return registers_[TCON] & (MANUAL_UPDATE << TCON_LAYOUT.shift[n]);
}

[[gnu::always_inline]] inline bool PwmTimers::auto_reload(int n) const
{
    return registers_[TCON] & TCON_LAYOUT.auto_reload[n];
}

// A timer chosen for DMA requests DMA instead of an interrupt.
bool PwmTimers::raises_interrupt(int n) const
{
    return ((registers_[TCFG1] >> DMA_SHIFT) & 0xf) != static_cast<std::uint32_t>(n + 1);
}

void PwmTimers::clocks_changed()
{
    bool clocked = services().clock_on(CLOCK_GATE);
    if (clocked == clocked_) {
        return;
    }
    settle_all();
    clocked_ = clocked;
    update_periods();
    for (Timer& timer : timers_) {
        timer.since = scheduler_.now();
    }
    reschedule_all();
}

Cycles PwmTimers::period_from_configuration(int n) const
{
    if (!clocked_) {
        return 0; // no clock, no counting
    }
    std::uint32_t prescaler = (registers_[TCFG0] >> (8 * (n / 2))) & 0xff;
    std::uint32_t divider_code = (registers_[TCFG1] >> (4 * n)) & 0xf;
    if (source_of(n, divider_code) != Source::DIVIDER) {
        return 0; // TCLK and EXTCLK are not modelled, nor the unlisted codes
    }
    return static_cast<Cycles>(prescaler + 1) << divider_shift(divider_code);
}

void PwmTimers::update_periods()
{
    for (int n = 0; n < TIMERS; ++n)
        timers_[n].period = period_from_configuration(n);
}

// While its manual update bit stays set a timer holds TCNTB, started or not. Inlined: the
// counters' reads ask it on every access.
[[gnu::always_inline]] inline bool PwmTimers::counting(int n) const
{
    const Timer& timer = timers_[n];
    return started(n) && !manually_updating(n) && timer.period != 0 && (timer.count > 0 || auto_reload(n));
}

bool PwmTimers::running(int n) const
{
    return counting(n);
}

// From a count above 0 the counter reaches 0 after `count` ticks; from 0 (auto-reload)
// one tick reloads TCNTB and TCNTB more reach 0 again.
Cycles PwmTimers::ticks_to_underflow(int n) const
{
    const Timer& timer = timers_[n];
    return timer.count > 0 ? timer.count : static_cast<Cycles>(tcntb(n)) + 1;
}

// Ticks since `since` up to t, never past the underflow (its event moves the state on).
Cycles PwmTimers::ticks_at(int n, Cycles t) const
{
    const Timer& timer = timers_[n];
    if (t <= timer.since) {
        return 0;
    }
    return std::min((t - timer.since) / timer.period, ticks_to_underflow(n));
}

std::uint16_t PwmTimers::count_at(int n, Cycles t) const
{
    const Timer& timer = timers_[n];
    if (!counting(n)) {
        return timer.count;
    }
    return count_after_ticks(n, ticks_at(n, t));
}

// The count `ticks` after `since`, for ticks up to the underflow.
std::uint16_t PwmTimers::count_after_ticks(int n, Cycles ticks) const
{
    const Timer& timer = timers_[n];
    if (timer.count > 0) {
        return static_cast<std::uint16_t>(timer.count - ticks);
    }
    return ticks == 0 ? 0 : static_cast<std::uint16_t>(tcntb(n) - (ticks - 1));
}

// Moves the timer's reference to its last tick boundary at or before t, short of the
// underflow, so that its control, clock or count buffer can change from there.
void PwmTimers::settle(int n, Cycles t)
{
    Timer& timer = timers_[n];
    const Cycles period = timer.period;
    if (!started(n) || period == 0 || t <= timer.since) {
        return;
    }
    if (!counting(n)) {
        timer.since += (t - timer.since) / period * period; // stopped at 0: keep the phase
        return;
    }
    Cycles ticks = std::min(ticks_at(n, t), ticks_to_underflow(n) - 1);
    if (ticks == 0) {
        return;
    }
    timer.count = count_at(n, timer.since + ticks * period);
    timer.since += ticks * period;
}

void PwmTimers::settle_all()
{
    for (int n = 0; n < TIMERS; ++n) {
        settle(n, scheduler_.now());
    }
}

// A timer whose underflow stays where it was keeps its event: a write to TCON moves only
// the timers whose fields it changed.
void PwmTimers::reschedule(int n)
{
    Timer& timer = timers_[n];
    const Cycles at = counting(n) ? timer.since + ticks_to_underflow(n) * timer.period : NEVER;
    if (timer.event != 0 && at == timer.underflow_at) {
        return;
    }
    if (timer.event != 0) {
        scheduler_.cancel(timer.event);
        timer.event = 0;
    }
    timer.underflow_at = at;
    if (at != NEVER) {
        timer.event = scheduler_.at(at, [this, n] { underflow(n); });
    }
}

void PwmTimers::reschedule_all()
{
    for (int n = 0; n < TIMERS; ++n) {
        reschedule(n);
    }
}

void PwmTimers::underflow(int n)
{
    Timer& timer = timers_[n];
    timer.event = 0;
    timer.count = 0;
    timer.since = timer.underflow_at;
    if (raises_interrupt(n)) {
        services().intc().request(irq_of(n));
    }
    reschedule(n);
}

bool PwmTimers::peek(std::uint32_t offset, unsigned, Cycles at, std::uint32_t& value) const
{
    TimerRegister reg = decode(offset);
    if (reg.kind == Kind::TCNTO) {
        value = count_at(reg.timer, at);
        return true;
    }
    return registers_.peek(offset, value);
}

Cycles PwmTimers::next_change(std::uint32_t offset, Cycles after) const
{
    TimerRegister reg = decode(offset);
    if (reg.kind != Kind::TCNTO || !counting(reg.timer)) {
        return NEVER;
    }
    const Timer& timer = timers_[reg.timer];
    if (timer.count == 0 && tcntb(reg.timer) == 0) {
        return NEVER; // reloads 0 at every tick: only the underflow events happen
    }
    const Cycles period = timer.period;
    Cycles ticks = after < timer.since ? 1 : (after - timer.since) / period + 1;
    Cycles next_tick = timer.since + ticks * period;
    return next_tick <= timer.underflow_at ? next_tick : NEVER;
}

namespace {

constexpr std::uint32_t COUNT_BITS = 0xffff;

// The largest value in [low, high] that meets the test, or -1: the counter reads these
// values one a tick from high down, so that is the first one read.
long highest_meeting(std::uint32_t low, std::uint32_t high, const ReadCondition& condition)
{
    if (high < low)
        return -1;
    if (condition.holds(high))
        return high;
    if (!condition.equal) {
        // Values whose masked bits equal the constant come in runs that agree in every bit
        // from the mask's lowest up; the one just below high's run differs in a masked bit.
        const std::uint32_t mask = condition.mask & COUNT_BITS;
        if (mask == 0)
            return -1;
        const std::uint32_t run_start = high & ~((mask & (0u - mask)) - 1);
        return run_start > low ? static_cast<long>(run_start) - 1 : -1;
    }
    if ((condition.value & ~condition.mask) != 0 || condition.value > COUNT_BITS)
        return -1;
    if ((condition.mask & COUNT_BITS) == COUNT_BITS) // one value meets it
        return condition.value >= low && condition.value <= high ? static_cast<long>(condition.value) : -1;
    // Keep high's bits above bit i, clear bit i (set in high) and fill the bits below with
    // the most the test allows; the lowest such i gives the largest value.
    for (int i = 0; i < 16; ++i) {
        const std::uint32_t bit = 1u << i, above = ~((bit << 1) - 1);
        if (!(high & bit) || (condition.mask & bit & condition.value) != 0)
            continue;
        if (((high ^ condition.value) & condition.mask & above) != 0)
            continue;
        const std::uint32_t below = bit - 1;
        const std::uint32_t value
            = (high & above) | (below & ~condition.mask) | (below & condition.mask & condition.value);
        return value >= low ? static_cast<long>(value) : -1;
    }
    return -1;
}

} // namespace

// Until its underflow event a running counter steps down by one at each tick boundary;
// a stopped one holds its count.
bool PwmTimers::first_read_meeting(
    std::uint32_t offset, Cycles after, const ReadCondition& condition, Cycles& at) const
{
    TimerRegister reg = decode(offset);
    if (reg.kind != Kind::TCNTO) {
        return false;
    }
    const int n = reg.timer;
    if (!counting(n)) {
        at = condition.holds(timers_[n].count) ? after : NEVER;
        return true;
    }
    const Cycles ticks = ticks_at(n, after);
    if (condition.holds(count_after_ticks(n, ticks))) {
        at = after;
        return true;
    }
    at = NEVER;
    // From the next tick to the underflow the count runs from `high` down to `low` (0).
    const Cycles first = ticks + 1, last = ticks_to_underflow(n);
    if (first > last) {
        return true;
    }
    const std::uint32_t high = count_after_ticks(n, first), low = count_after_ticks(n, last);
    const long value = highest_meeting(low, high, condition);
    if (value >= 0) {
        at = timers_[n].since + (first + (high - static_cast<std::uint32_t>(value))) * cycles_per_count(n);
    }
    return true;
}

std::uint32_t PwmTimers::read(std::uint32_t offset, unsigned width)
{
    std::uint32_t value = 0;
    peek(offset, width, scheduler_.now(), value);
    return value;
}

void PwmTimers::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    switch (offset) {
    case TCFG0:
    case TCFG1: write_clock_config(offset, value); return;
    case TCON: write_tcon(value); return;
    default: break;
    }
    TimerRegister reg = decode(offset);
    switch (reg.kind) {
    case Kind::TCNTB:
        // A reload still due takes the new value, one already done keeps the old one.
        settle(reg.timer, scheduler_.now());
        registers_.write(offset, value);
        if (manually_updating(reg.timer))
            timers_[reg.timer].count = tcntb(reg.timer);
        reschedule(reg.timer);
        break;
    case Kind::TCMPB: registers_.write(offset, value); break;
    default:
        services().report(
            std::string("PWM timers: write to read-only register ") + TABLE.name(offset) + " ignored");
        break;
    }
}

// Only the timers whose fields the write changes (or manually updates) move: the others
// go on counting from where they are.
void PwmTimers::write_tcon(std::uint32_t value)
{
    const Cycles now = scheduler_.now();
    const std::uint32_t before = registers_[TCON];
    const std::uint32_t after = value & TCON_BITS;
    std::uint32_t moves = 0; // a bit for each timer
    for (std::uint32_t touched = (before ^ after) | (after & TCON_LAYOUT.manual_updates); touched != 0;) {
        const int n = TCON_LAYOUT.timer_of_bit[__builtin_ctz(touched)];
        touched &= ~TCON_LAYOUT.mask[n];
        moves |= 1u << n;
        settle(n, now);
    }
    registers_.write(TCON, after);
    for (; moves != 0; moves &= moves - 1) {
        const int n = __builtin_ctz(moves);
        const std::uint32_t field_before = before >> TCON_LAYOUT.shift[n];
        const std::uint32_t field = after >> TCON_LAYOUT.shift[n];
        Timer& timer = timers_[n];
        if (field & MANUAL_UPDATE) {
            timer.count = tcntb(n);
            timer.since = now;
            if (field & START)
                report_start_while_updating(n);
        } else if ((field & START) && (!(field_before & START) || (field_before & MANUAL_UPDATE))) {
            timer.since = now; // counting starts from the write that starts it or ends the update
        }
        reschedule(n);
    }
}

// A classic mistake: starting a timer in the same write as its manual update.
void PwmTimers::report_start_while_updating(int n)
{
    if (reported_start_while_updating_)
        return;
    reported_start_while_updating_ = true;
    services().report("PWM timers: timer " + std::to_string(n)
        + " started with its manual update bit still set in TCON; it holds TCNTB and counts only "
          "after a write clears the bit");
}

void PwmTimers::report_stopped_clock(int n)
{
    const std::uint32_t code = (registers_[TCFG1] >> (4 * n)) & 0xf;
    const std::string timer = "PWM timers: timer " + std::to_string(n);
    if (source_of(n, code) == Source::EXTERNAL) {
        services().report(ReportKind::NOT_MODELLED,
            timer + " clocked from its external input " + (n == 4 ? "TCLK" : "EXTCLK")
                + ", which is not modelled; the timer stops");
    } else {
        services().report(timer + ": TCFG1 divider code " + std::to_string(code)
            + " is not in the chip's table; the timer stops");
    }
}

void PwmTimers::write_clock_config(std::uint32_t offset, std::uint32_t value)
{
    settle_all();
    Cycles periods_before[TIMERS];
    for (int n = 0; n < TIMERS; ++n) {
        periods_before[n] = timers_[n].period;
    }
    registers_.write(offset, value);
    if (offset == TCFG1 && ((registers_[TCFG1] >> DMA_SHIFT) & 0xf)) {
        services().report(ReportKind::NOT_MODELLED,
            "PWM timers: DMA requests are not modelled; the chosen timer raises no interrupt");
    }
    update_periods();
    for (int n = 0; n < TIMERS; ++n) {
        if (cycles_per_count(n) != periods_before[n]) {
            if (cycles_per_count(n) == 0 && clocked_)
                report_stopped_clock(n);
            timers_[n].since = scheduler_.now(); // the new clock takes over from here
        }
    }
    reschedule_all();
}

} // namespace board
