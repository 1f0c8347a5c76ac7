// PWM timers: software delays, the polled services of timer 3 (delays, stopwatch,
// timeout) and the periodic or one-shot interrupt of timer 0.
#ifndef TIMERS_H
#define TIMERS_H

#include "common_types.h"

// Modes of timer0_open_ms.
#define TIMER_ONE_SHOT (0)
#define TIMER_INTERVAL (1)

extern "C" {

// Stops all six timers with a count of 0; every prescaler and divider back to 0.
void timers_init(void);

// Busy loops that touch no timer: usable anywhere, interrupt handlers included.
void sw_delay_ms(uint16 n);
void sw_delay_s(uint16 n);

// Polled delays on timer 3.
void timer3_delay_ms(uint16 n);
void timer3_delay_s(uint16 n);

// Stopwatch on timer 3 in counts of 100 us; timer3_stop reads at most 65535.
void timer3_start(void);
uint16 timer3_stop(void);

// One-shot timeout of n counts of 100 us on timer 3; timer3_timeout answers 1 once it has
// run out. A timeout of 0 counts has run out from the start.
void timer3_start_timeout(uint16 n);
uint16 timer3_timeout(void);

// A timeout of ms milliseconds in timer 3's counts of 100 us, held to the longest that
// fits its 16-bit count (6553 ms) rather than wrapping.
inline uint16 timer3_timeout_counts(uint16 ms)
{
    constexpr uint16 LONGEST_MS = 6553;
    return (uint16)((ms > LONGEST_MS ? LONGEST_MS : ms) * 10);
}

// Timer 0 interrupt, tps times a second or after/every ms milliseconds. The handler must
// clear BIT_TIMER0 in I_ISPC before it returns. A rate of 0 (tps or ms) leaves timer 0
// closed; ms above 6553 is cut to the longest period the count holds (6.5535 s).
void timer0_open_tick(void (*isr)(void), uint16 tps);
void timer0_open_ms(void (*isr)(void), uint16 ms, uint8 mode);
void timer0_close(void);
}

#endif
