// Push-button driver: the left button on PG6, the right one on PG7, each reading 0 in
// PDATG while pressed. Every operation reads the hardware afresh; nothing is kept.
#include "pbs.h"

#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"
#include "timers.h"

static constexpr uint32 BUTTON_PINS = PB_LEFT | PB_RIGHT;

static bool button_down(uint8 pin)
{
    return (PDATG & pin) == 0;
}

static bool any_button_down(void)
{
    return (PDATG & BUTTON_PINS) != BUTTON_PINS;
}

static bool is_button(uint8 scancode)
{
    return scancode == PB_LEFT || scancode == PB_RIGHT;
}

static void wait_button_down(uint8 pin)
{
    while (!button_down(pin)) { }
}

static void wait_button_up(uint8 pin)
{
    while (button_down(pin)) { }
}

static void wait_any_down(void)
{
    while (!any_button_down()) { }
}

static void wait_all_up(void)
{
    while (any_button_down()) { }
}

extern "C" void pbs_init(void)
{
    timers_init();
}

// With both buttons held the left one wins.
extern "C" uint8 pb_scan(void)
{
    if (button_down(PB_LEFT)) {
        return PB_LEFT;
    }
    if (button_down(PB_RIGHT)) {
        return PB_RIGHT;
    }
    return PB_FAILURE;
}

extern "C" uint8 pb_status(uint8 scancode)
{
    if (!is_button(scancode)) {
        return PB_FAILURE;
    }
    return pb_scan() == scancode ? PB_DOWN : PB_UP;
}

// Not a button's code: only the debounce delay.
extern "C" void pb_wait_keydown(uint8 scancode)
{
    if (is_button(scancode)) {
        wait_button_down(scancode);
    }
    sw_delay_ms(PB_KEYDOWN_DELAY);
}

extern "C" void pb_wait_keyup(uint8 scancode)
{
    if (!is_button(scancode)) {
        return;
    }
    pb_wait_keydown(scancode);
    wait_button_up(scancode);
    sw_delay_ms(PB_KEYUP_DELAY);
}

extern "C" void pb_wait_any_keydown(void)
{
    wait_any_down();
    sw_delay_ms(PB_KEYDOWN_DELAY);
}

extern "C" void pb_wait_any_keyup(void)
{
    pb_wait_any_keydown();
    wait_all_up();
    sw_delay_ms(PB_KEYUP_DELAY);
}

// One key-down debounce only: a press over before the scan reads PB_FAILURE.
extern "C" uint8 pb_getchar(void)
{
    wait_any_down();
    sw_delay_ms(PB_KEYDOWN_DELAY);
    uint8 scancode = pb_scan();
    wait_all_up();
    sw_delay_ms(PB_KEYUP_DELAY);
    return scancode;
}

extern "C" uint8 pb_getchartime(uint16* ms)
{
    wait_any_down();
    timer3_start();
    sw_delay_ms(PB_KEYDOWN_DELAY);
    uint8 scancode = pb_scan();
    wait_all_up();
    uint16 elapsed = (uint16)(timer3_stop() / 10);
    if (ms != NULL) {
        *ms = elapsed;
    }
    sw_delay_ms(PB_KEYUP_DELAY);
    return scancode;
}

// Both the press and the release must come within ms milliseconds.
extern "C" uint8 pb_timeout_getchar(uint16 ms)
{
    timer3_start_timeout(timer3_timeout_counts(ms));
    while (pb_scan() == PB_FAILURE && timer3_timeout() == 0) { }
    timer3_stop();
    if (timer3_timeout() == 1) {
        return PB_TIMEOUT;
    }
    sw_delay_ms(PB_KEYDOWN_DELAY);
    uint8 scancode = pb_scan();
    timer3_start_timeout(timer3_timeout_counts(ms));
    while (pb_scan() != PB_FAILURE && timer3_timeout() == 0) { }
    timer3_stop();
    if (timer3_timeout() == 1) {
        return PB_TIMEOUT;
    }
    sw_delay_ms(PB_KEYUP_DELAY);
    return scancode;
}

extern "C" void pbs_open(void (*isr)(void))
{
    pISR_PB = (uint32)isr;
    EXTINTPND = BIT_LEFTPB | BIT_RIGHTPB;
    I_ISPC = BIT_PB;
    update_bits(INTMSK, BIT_GLOBAL | BIT_PB, 0);
}

extern "C" void pbs_close(void)
{
    update_bits(INTMSK, BIT_PB, BIT_PB);
    pISR_PB = (uint32)isr_PB_dummy;
}
