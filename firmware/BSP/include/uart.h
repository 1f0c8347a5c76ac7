// Serial console on UART0: blocking, polled routines.
#ifndef UART_H
#define UART_H

#include "common_types.h"

// The readers store at most UART0_LINE_MAX - 1 characters and a NUL: a buffer passed to
// uart0_gets must hold UART0_LINE_MAX bytes. Longer lines are read up to their line feed
// and the excess is dropped.
#define UART0_LINE_MAX (256)

extern "C" {
void uart0_init(void);
void uart0_putchar(char ch);
char uart0_getchar(void);
void uart0_puts(const char* s);
void uart0_putint(int32 i);
void uart0_puthex(uint32 i);
void uart0_gets(char* s);
int32 uart0_getint(void);
uint32 uart0_gethex(void);
}

#endif
