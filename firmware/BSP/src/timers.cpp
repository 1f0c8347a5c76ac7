// PWM timers: software delays, timer 3's polled services and timer 0's interrupt.
#include "timers.h"

#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"

// Iterations of the software delay loop per millisecond and per second on this board
// (volatile: kept in memory where a debugger or a test can see them).
static volatile uint32 loop_ms = 0;
static volatile uint32 loop_s = 0;
static constexpr uint32 LOOPS_PER_MS = 487;
static constexpr uint32 LOOPS_PER_S = 487440;

// Divider codes of TCFG1.
static constexpr uint32 DIV_2 = 0, DIV_32 = 4;

// Each timer's control field in TCON: start, manual update, inverter, auto-reload.
static constexpr uint32 TCON_START = 0x1;
static constexpr uint32 TCON_MANUAL_UPDATE = 0x2;
static constexpr uint32 TCON_AUTO_RELOAD = 0x8;
static constexpr uint32 TCON_FIELD = 0xf;
static constexpr uint32 TIMER0_FIELD_SHIFT = 0;
static constexpr uint32 TIMER3_FIELD_SHIFT = 16;

static constexpr uint32 PRESCALER0_SHIFT = 0, PRESCALER1_SHIFT = 8, PRESCALER_FIELD = 0xff;
static constexpr uint32 TIMER0_DIVIDER_SHIFT = 0, TIMER3_DIVIDER_SHIFT = 12, DIVIDER_FIELD = 0xf;

// Timer 3 at 10 kHz (100 us a count) and at 31.25 kHz (32 us a count), both through 1/32.
static constexpr uint32 PRESCALER_10KHZ = 0xc7;
static constexpr uint32 PRESCALER_31_25KHZ = 0x3f;
static constexpr uint16 COUNTS_PER_MS_AT_10KHZ = 10;
static constexpr uint16 COUNTS_PER_S_AT_31_25KHZ = 31250;
static constexpr uint16 STOPWATCH_COUNT = 0xffff;

static void set_tcon_field(uint32 shift, uint32 bits)
{
    update_bits(TCON, TCON_FIELD << shift, bits << shift);
}

// The counter lives in memory and is decremented and tested once per iteration: the
// figures 487 and 487440 are the rates of exactly this loop.
static void count_down(uint32 iterations)
{
    volatile uint32 counter = iterations;
    while (counter != 0) {
        counter = counter - 1;
    }
}

extern "C" void timers_init(void)
{
    TCFG0 = 0x0;
    TCFG1 = 0x0;
    TCNTB0 = 0;
    TCMPB0 = 0;
    TCNTB1 = 0;
    TCMPB1 = 0;
    TCNTB2 = 0;
    TCMPB2 = 0;
    TCNTB3 = 0;
    TCMPB3 = 0;
    TCNTB4 = 0;
    TCMPB4 = 0;
    TCNTB5 = 0;
    TCON = 0x2222202;
    TCON = 0x0;
}

extern "C" void sw_delay_ms(uint16 n)
{
    loop_ms = LOOPS_PER_MS;
    count_down(loop_ms * n);
}

// One pass of loop_s per second, so that any n waits its full length (a single count of
// loop_s * n would wrap above 8811 s).
extern "C" void sw_delay_s(uint16 n)
{
    loop_s = LOOPS_PER_S;
    for (uint16 second = 0; second < n; ++second) {
        count_down(loop_s);
    }
}

// Prescaler 1 and timer 3's divider 1/32; prescaler 2 and the other dividers unchanged.
static void timer3_set_clock(uint32 prescaler)
{
    update_bits(TCFG0, PRESCALER_FIELD << PRESCALER1_SHIFT, prescaler << PRESCALER1_SHIFT);
    update_bits(TCFG1, DIVIDER_FIELD << TIMER3_DIVIDER_SHIFT, DIV_32 << TIMER3_DIVIDER_SHIFT);
}

// Loads the count (manual update), starts timer 3 one-shot and waits until TCNTO3 shows
// the count. IRQs stay off from the load to that first read: a handler that ran in
// between for longer than the period would leave the timer run out at 0 before it was
// ever seen loaded, and the wait would never end.
static void timer3_load_and_start(uint16 count)
{
    constexpr uint32 field = TCON_FIELD << TIMER3_FIELD_SHIFT;
    uint32 saved = LOCK_MUTEX();
    TCNTB3 = count;
    TCON = (TCON & ~field) | (TCON_MANUAL_UPDATE << TIMER3_FIELD_SHIFT);
    TCON = (TCON & ~field) | (TCON_START << TIMER3_FIELD_SHIFT);
    while (TCNTO3 == 0) { }
    UNLOCK_MUTEX(saved);
}

static void timer3_wait_run_out(void)
{
    while (TCNTO3 != 0) { }
}

static void timer3_periods(uint16 periods, uint16 count)
{
    for (uint16 i = 0; i < periods; ++i) {
        timer3_load_and_start(count);
        timer3_wait_run_out();
    }
}

extern "C" void timer3_delay_ms(uint16 n)
{
    timer3_set_clock(PRESCALER_10KHZ);
    timer3_periods(n, COUNTS_PER_MS_AT_10KHZ);
}

extern "C" void timer3_delay_s(uint16 n)
{
    timer3_set_clock(PRESCALER_31_25KHZ);
    timer3_periods(n, COUNTS_PER_S_AT_31_25KHZ);
}

extern "C" void timer3_start(void)
{
    timer3_start_timeout(STOPWATCH_COUNT);
}

extern "C" uint16 timer3_stop(void)
{
    update_bits(TCON, TCON_START << TIMER3_FIELD_SHIFT, 0);
    return (uint16)(STOPWATCH_COUNT - TCNTO3);
}

// A zero count would never read as loaded: timer 3 is then left stopped at 0, so the
// timeout has run out at once instead of the wait hanging.
extern "C" void timer3_start_timeout(uint16 n)
{
    timer3_set_clock(PRESCALER_10KHZ);
    if (n == 0) {
        TCNTB3 = 0;
        set_tcon_field(TIMER3_FIELD_SHIFT, TCON_MANUAL_UPDATE);
        set_tcon_field(TIMER3_FIELD_SHIFT, 0);
        return;
    }
    timer3_load_and_start(n);
}

extern "C" uint16 timer3_timeout(void)
{
    return TCNTO3 == 0 ? 1 : 0;
}

struct Timer0Clock {
    uint32 prescaler;
    uint32 divider;
    uint32 hz;
};

// Timer 0's clocks from MCLK 64 MHz: MCLK / (prescaler + 1) / divider.
static constexpr Timer0Clock TIMER0_40KHZ = { 49, DIV_32, 40000 };
static constexpr Timer0Clock TIMER0_400KHZ = { 4, DIV_32, 400000 };
static constexpr Timer0Clock TIMER0_4MHZ = { 7, DIV_2, 4000000 };
static constexpr Timer0Clock TIMER0_32MHZ = { 0, DIV_2, 32000000 };
static constexpr Timer0Clock TIMER0_10KHZ = { 199, DIV_32, 10000 };
static constexpr uint32 TIMER0_MAX_COUNT = 0xffff;

static void timer0_open(void (*isr)(void), const Timer0Clock& clock, uint32 count, uint32 reload)
{
    pISR_TIMER0 = (uint32)isr;
    I_ISPC = BIT_TIMER0;
    update_bits(INTMSK, BIT_GLOBAL | BIT_TIMER0, 0);
    update_bits(TCFG0, PRESCALER_FIELD << PRESCALER0_SHIFT, clock.prescaler << PRESCALER0_SHIFT);
    update_bits(TCFG1, DIVIDER_FIELD << TIMER0_DIVIDER_SHIFT, clock.divider << TIMER0_DIVIDER_SHIFT);
    TCNTB0 = count;
    set_tcon_field(TIMER0_FIELD_SHIFT, TCON_MANUAL_UPDATE | reload);
    set_tcon_field(TIMER0_FIELD_SHIFT, TCON_START | reload);
}

static const Timer0Clock& timer0_clock_for(uint16 tps)
{
    if (tps <= 10) {
        return TIMER0_40KHZ;
    }
    if (tps <= 100) {
        return TIMER0_400KHZ;
    }
    if (tps <= 1000) {
        return TIMER0_4MHZ;
    }
    return TIMER0_32MHZ;
}

// No ticks per second: timer 0 stays closed rather than reloading a count of 0 forever.
extern "C" void timer0_open_tick(void (*isr)(void), uint16 tps)
{
    if (tps == 0) {
        timer0_close();
        return;
    }
    const Timer0Clock& clock = timer0_clock_for(tps);
    timer0_open(isr, clock, clock.hz / tps, TCON_AUTO_RELOAD);
}

// A period of 0 ms times nothing: timer 0 stays closed. Periods beyond what the 16-bit
// count holds are cut to the longest one instead of wrapping to a short one.
extern "C" void timer0_open_ms(void (*isr)(void), uint16 ms, uint8 mode)
{
    if (ms == 0) {
        timer0_close();
        return;
    }
    uint32 count = (uint32)ms * (TIMER0_10KHZ.hz / 1000);
    if (count > TIMER0_MAX_COUNT) {
        count = TIMER0_MAX_COUNT;
    }
    timer0_open(isr, TIMER0_10KHZ, count, mode == TIMER_INTERVAL ? TCON_AUTO_RELOAD : 0);
}

extern "C" void timer0_close(void)
{
    TCNTB0 = 0;
    TCMPB0 = 0;
    set_tcon_field(TIMER0_FIELD_SHIFT, TCON_MANUAL_UPDATE);
    set_tcon_field(TIMER0_FIELD_SHIFT, 0);
    update_bits(INTMSK, BIT_TIMER0, BIT_TIMER0);
    pISR_TIMER0 = (uint32)isr_TIMER0_dummy;
}
