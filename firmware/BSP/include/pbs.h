// The board's two push buttons on PG6 (left) and PG7 (right): scan, debounced waits,
// whole button reads (plain, timed, with a timeout) and their shared interrupt.
#ifndef PBS_H
#define PBS_H

#include "common_types.h"

// A button's code is its bit in PDATG.
constexpr uint8 PB_LEFT = 1u << 6;
constexpr uint8 PB_RIGHT = 1u << 7;
constexpr uint8 PB_FAILURE = 0xff; // no button held, or not a button's code
constexpr uint8 PB_TIMEOUT = 0xfe; // no button within the time allowed

// Results of pb_status.
constexpr uint8 PB_DOWN = 1;
constexpr uint8 PB_UP = 0;

extern "C" {
void pbs_init(void);
uint8 pb_scan(void);
uint8 pb_status(uint8 scancode);
void pb_wait_keydown(uint8 scancode);
void pb_wait_keyup(uint8 scancode);
void pb_wait_any_keydown(void);
void pb_wait_any_keyup(void);
uint8 pb_getchar(void);
uint8 pb_getchartime(uint16* ms);
// ms from 1 to 6553; 0 times out at once and larger values wait 6553 ms.
uint8 pb_timeout_getchar(uint16 ms);
// isr runs as an IRQ handler; before it returns it clears the flags it served in
// EXTINTPND, then BIT_PB in I_ISPC.
void pbs_open(void (*isr)(void));
void pbs_close(void);
}

#endif
