// The board's 4x4 matrix keypad: scan, debounced waits, whole key reads (plain, timed,
// with a timeout) and its interrupt on external interrupt 1.
#ifndef KEYPAD_H
#define KEYPAD_H

#include "common_types.h"

// Scancodes: 4 x row + column, rows in the order they are read, columns from data bit 3
// down to data bit 0.
constexpr uint8 KEYPAD_KEY0 = 0x0;
constexpr uint8 KEYPAD_KEY1 = 0x1;
constexpr uint8 KEYPAD_KEY2 = 0x2;
constexpr uint8 KEYPAD_KEY3 = 0x3;
constexpr uint8 KEYPAD_KEY4 = 0x4;
constexpr uint8 KEYPAD_KEY5 = 0x5;
constexpr uint8 KEYPAD_KEY6 = 0x6;
constexpr uint8 KEYPAD_KEY7 = 0x7;
constexpr uint8 KEYPAD_KEY8 = 0x8;
constexpr uint8 KEYPAD_KEY9 = 0x9;
constexpr uint8 KEYPAD_KEYA = 0xa;
constexpr uint8 KEYPAD_KEYB = 0xb;
constexpr uint8 KEYPAD_KEYC = 0xc;
constexpr uint8 KEYPAD_KEYD = 0xd;
constexpr uint8 KEYPAD_KEYE = 0xe;
constexpr uint8 KEYPAD_KEYF = 0xf;

constexpr uint8 KEYPAD_FAILURE = 0xff; // no key
constexpr uint8 KEYPAD_TIMEOUT = 0xfe; // no key within the time allowed

// Results of keypad_status.
constexpr uint8 KEY_DOWN = 1;
constexpr uint8 KEY_UP = 0;

extern "C" {
void keypad_init(void);
uint8 keypad_scan(void);
uint8 keypad_status(uint8 scancode);
void keypad_wait_keydown(uint8 scancode);
void keypad_wait_keyup(uint8 scancode);
void keypad_wait_any_keydown(void);
void keypad_wait_any_keyup(void);
uint8 keypad_getchar(void);
// The key that is down now, read as keypad_getchar reads it; KEYPAD_FAILURE at once when no
// key is down or the scan after the debounce finds none, with no wait for another press.
uint8 keypad_getchar_down(void);
uint8 keypad_getchartime(uint16* ms);
// ms from 1 to 6553; 0 times out at once and larger values wait 6553 ms.
uint8 keypad_timeout_getchar(uint16 ms);
// isr runs as an IRQ handler and must clear BIT_KEYPAD in I_ISPC before it returns.
void keypad_open(void (*isr)(void));
void keypad_close(void);
}

#endif
