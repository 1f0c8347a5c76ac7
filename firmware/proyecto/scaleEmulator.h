// Scale emulator: the push buttons put goods on or take them off, timer 4 ramps the
// reading over one second, timer 5 locks the buttons for that second, and the LED lines
// on PB9/PB10 show whether goods are on the scale.
#ifndef SCALE_EMULATOR_H
#define SCALE_EMULATOR_H

#include "common_types.h"
#include "fix_types.h"

// Length of a ramp and of the button lock, in ticks of timers 4 and 5 (15625 Hz): 1 s.
#define TICKS2STABLE (15625)

extern "C" {

// Loads in sixteenths of the Q10 reading: the reading settles at weightTo >> 4.
// weightFrom is the load a take-off ramp starts from. At most one is non-zero.
extern volatile ufix16 weightTo;
extern volatile ufix16 weightFrom;

void scale_init(void);
ufix16 scale_getWeight(void);

void pbs_isr(void) __attribute__((interrupt("IRQ")));
void timer5_isr(void) __attribute__((interrupt("IRQ")));
}

#endif
