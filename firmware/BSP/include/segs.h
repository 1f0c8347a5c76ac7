// The board's seven-segment digit: one hexadecimal digit, or dark.
#ifndef SEGS_H
#define SEGS_H

#include "common_types.h"

constexpr uint8 SEGS_OFF = 0xff; // every segment dark

extern "C" {
void segs_init(void);
void segs_off(void);
// Shows the low four bits of n as a hexadecimal digit.
void segs_putchar(uint8 n);
// What the driver last showed: 0..15, or SEGS_OFF when dark.
uint8 segs_status(void);
}

#endif
