// Scale emulator on timers 4 and 5, the push buttons (EINT6/EINT7) and the LED lines.
#include "scaleEmulator.h"

#include "s3c44b0x.h"
#include "s3cev40.h"

namespace {

constexpr uint32 RAMP_DIVISOR = 16u * TICKS2STABLE; // 250000: sixteenths over a whole ramp
constexpr uint32 LED_LINES = 0x600u; // PB9 and PB10
constexpr uint32 BUTTON_FLAGS = BIT_LEFTPB | BIT_RIGHTPB;
constexpr uint32 RANDOM_SEED = 0x11112222u;

constexpr uint32 TIMER4_SHIFT = 20;
constexpr uint32 TIMER5_SHIFT = 24;
constexpr uint32 TCON_FIELD = 0xfu;
constexpr uint32 TCON_MANUAL_UPDATE = 0x2u;
constexpr uint32 TCON_START = 0x1u;

} // namespace

extern "C" {

volatile ufix16 weightTo;
volatile ufix16 weightFrom;

// State of the load generator; advanced once by scale_init and once per put-on. Private,
// but kept under its plain name in the symbol table for debuggers and tests.
static uint32 num __asm__("num");

// 32-bit Fibonacci shift register with inverted feedback (XNOR of taps 32, 22, 2, 1).
// A non-zero seed restarts it.
static uint32 random(uint32 seed)
{
    if (seed != 0) {
        num = seed;
    }
    uint32 bit = ~((num >> 31) ^ (num >> 21) ^ (num >> 1) ^ num) & 1u;
    num = (num << 1) | bit;
    return num;
}

#define RANDOM ((uint16)random(0))

static void tcon_set_field(uint32 shift, uint32 value)
{
    TCON = (TCON & ~(TCON_FIELD << shift)) | (value << shift);
}

// Loads the count with a manual update, then starts the timer one-shot.
static void timer_start_one_shot(uint32 shift)
{
    tcon_set_field(shift, TCON_MANUAL_UPDATE);
    tcon_set_field(shift, TCON_START);
}

static void buttons_clear_pending(void)
{
    EXTINTPND = BUTTON_FLAGS;
    I_ISPC = BIT_PB;
}

static void timers_4_5_init(void)
{
    TCFG0 |= 0xff0000u; // prescaler 2 = 255
    TCFG1 = (TCFG1 & ~(0xfu << 16)) | (3u << 16); // timer 4: 1/16
    TCFG1 = (TCFG1 & ~(0xfu << 20)) | (3u << 20); // timer 5: 1/16
    TCNTB4 = 0;
    tcon_set_field(TIMER4_SHIFT, TCON_MANUAL_UPDATE);
    TCNTB5 = 0;
    tcon_set_field(TIMER5_SHIFT, TCON_MANUAL_UPDATE);
}

static void buttons_init(void)
{
    PCONG |= 0xf000u; // PG6, PG7: EINT6, EINT7
    PUPG &= ~0xc0u; // pull-ups on
    EXTINT = (EXTINT & ~0xff000000u) | (0x22u << 24); // falling edge on both
    pISR_PB = (uint32)pbs_isr;
    buttons_clear_pending();
    INTMSK &= ~(BIT_GLOBAL | BIT_PB);
}

void scale_init(void)
{
    weightFrom = 0;
    weightTo = 0;
    random(RANDOM_SEED);
    CLKCON |= 0x488u; // PWM timers, BDMA, I/O ports
    PCONB &= ~LED_LINES;
    timers_4_5_init();
    INTMSK |= BIT_TIMER5;
    buttons_init();
}

ufix16 scale_getWeight(void)
{
    if (TCNTO4 == 0) {
        return weightTo >> 4;
    }
    // TCNTO4 is read again: if the ramp ended in between, this gives its end value.
    if (weightTo != 0) {
        return (ufix16)((TICKS2STABLE - TCNTO4) * weightTo / RAMP_DIVISOR);
    }
    return (ufix16)(TCNTO4 * weightFrom / RAMP_DIVISOR);
}

static void lock_buttons_for_ramp(void)
{
    INTMSK |= BIT_PB;
    TCNTB5 = TICKS2STABLE;
    timer_start_one_shot(TIMER5_SHIFT);
    pISR_TIMER5 = (uint32)timer5_isr;
    I_ISPC = BIT_TIMER5;
    INTMSK &= ~(BIT_GLOBAL | BIT_TIMER5);
}

static void start_ramp(void)
{
    TCNTB4 = TICKS2STABLE;
    timer_start_one_shot(TIMER4_SHIFT);
    // The weights change only once timer 4 has taken its count, so a reading never
    // combines the new weights with a stale zero count.
    while (TCNTO4 == 0) { }
}

static void toggle_load(void)
{
    if (weightTo == 0) {
        weightFrom = 0;
        weightTo = RANDOM;
        PDATB &= ~LED_LINES;
    } else {
        weightFrom = weightTo;
        weightTo = 0;
        PDATB |= LED_LINES;
    }
}

void pbs_isr(void)
{
    lock_buttons_for_ramp();
    buttons_clear_pending();
    start_ramp();
    toggle_load();
}

void timer5_isr(void)
{
    pISR_PB = (uint32)pbs_isr;
    buttons_clear_pending(); // presses and bounces of the past second are discarded
    INTMSK &= ~(BIT_GLOBAL | BIT_PB);
    I_ISPC = BIT_TIMER5;
}
}
