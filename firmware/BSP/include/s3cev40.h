// The S3CEV40 board: memory map, device addresses, the handler table in RAM, the board's
// names for the chip's external interrupt lines and the input devices' debounce times.
#ifndef S3CEV40_H
#define S3CEV40_H

#include "common_types.h"
#include "s3c44b0x.h"

#define CPU "S3C44B0X"
#define CLKIN (8000000U)

#define ROM_START_ADDRESS (0x00000000u)
#define ROM_END_ADDRESS (0x001fffffu)
#define DEVICES_START (0x01c00000u)
#define DEVICES_END (0x0bffffffu)
#define RAM_START_ADDRESS (0x0c000000u)
#define RAM_END_ADDRESS (0x0c7fffffu)
#define SP_START_ADDRESS (0x10000000u)
#define SP_END_ADDRESS (0x100001ffu)
#define CACHE_LRU_START (0x10004000u)
#define CACHE_LRU_END (0x100047ffu)

#define ROM_SIZE (ROM_END_ADDRESS - ROM_START_ADDRESS + 1)
#define RAM_SIZE (RAM_END_ADDRESS - RAM_START_ADDRESS + 1)
#define SP_SIZE (SP_END_ADDRESS - SP_START_ADDRESS + 1)

// Seven-segment display latch (write only) and the keypad's read window.
#define SEGS REG8(0x02140000u)
#define KEYPAD_ADDR ((volatile uint8*)0x06000000u)

// Debounce times in milliseconds.
#define KEYPAD_KEYDOWN_DELAY (30)
#define KEYPAD_KEYUP_DELAY (100)
#define PB_KEYDOWN_DELAY (30)
#define PB_KEYUP_DELAY (100)
#define TS_DOWN_DELAY (20)

// Handler table at the top of SDRAM: one word per exception and interrupt source, each
// holding the address of the function that serves it. The ROM monitor jumps through it.
#define ISR_TABLE_ADDRESS (0x0c7fff00u)
#define pISR_RESET REG32(ISR_TABLE_ADDRESS + 0x00u)
#define pISR_UNDEF REG32(ISR_TABLE_ADDRESS + 0x04u)
#define pISR_SWI REG32(ISR_TABLE_ADDRESS + 0x08u)
#define pISR_PABORT REG32(ISR_TABLE_ADDRESS + 0x0cu)
#define pISR_DABORT REG32(ISR_TABLE_ADDRESS + 0x10u)
#define pISR_IRQ REG32(ISR_TABLE_ADDRESS + 0x18u)
#define pISR_FIQ REG32(ISR_TABLE_ADDRESS + 0x1cu)
#define pISR_ADC REG32(ISR_TABLE_ADDRESS + 0x20u)
#define pISR_RTC REG32(ISR_TABLE_ADDRESS + 0x24u)
#define pISR_UTXD1 REG32(ISR_TABLE_ADDRESS + 0x28u)
#define pISR_UTXD0 REG32(ISR_TABLE_ADDRESS + 0x2cu)
#define pISR_SIO REG32(ISR_TABLE_ADDRESS + 0x30u)
#define pISR_IIC REG32(ISR_TABLE_ADDRESS + 0x34u)
#define pISR_URXD1 REG32(ISR_TABLE_ADDRESS + 0x38u)
#define pISR_URXD0 REG32(ISR_TABLE_ADDRESS + 0x3cu)
#define pISR_TIMER5 REG32(ISR_TABLE_ADDRESS + 0x40u)
#define pISR_TIMER4 REG32(ISR_TABLE_ADDRESS + 0x44u)
#define pISR_TIMER3 REG32(ISR_TABLE_ADDRESS + 0x48u)
#define pISR_TIMER2 REG32(ISR_TABLE_ADDRESS + 0x4cu)
#define pISR_TIMER1 REG32(ISR_TABLE_ADDRESS + 0x50u)
#define pISR_TIMER0 REG32(ISR_TABLE_ADDRESS + 0x54u)
#define pISR_UERR01 REG32(ISR_TABLE_ADDRESS + 0x58u)
#define pISR_WDT REG32(ISR_TABLE_ADDRESS + 0x5cu)
#define pISR_BDMA1 REG32(ISR_TABLE_ADDRESS + 0x60u)
#define pISR_BDMA0 REG32(ISR_TABLE_ADDRESS + 0x64u)
#define pISR_ZDMA1 REG32(ISR_TABLE_ADDRESS + 0x68u)
#define pISR_ZDMA0 REG32(ISR_TABLE_ADDRESS + 0x6cu)
#define pISR_TICK REG32(ISR_TABLE_ADDRESS + 0x70u)
#define pISR_PB REG32(ISR_TABLE_ADDRESS + 0x74u)
#define pISR_ETHERNET REG32(ISR_TABLE_ADDRESS + 0x78u)
#define pISR_TS REG32(ISR_TABLE_ADDRESS + 0x7cu)
#define pISR_KEYPAD REG32(ISR_TABLE_ADDRESS + 0x80u)
#define pISR_USB REG32(ISR_TABLE_ADDRESS + 0x84u)

// Board names of the chip's external interrupt bits (INTMSK, I_ISPC).
#define BIT_PB BIT_EINT4567
#define BIT_ETHERNET BIT_EINT3
#define BIT_TS BIT_EINT2
#define BIT_KEYPAD BIT_EINT1
#define BIT_USB BIT_EINT0

// Board names of the bits of EXTINTPND.
#define BIT_RIGHTPB (1u << 3)
#define BIT_LEFTPB (1u << 2)
#define BIT_IDE_INTRQ (1u << 1)
#define BIT_IDE_DMACK (1u << 0)

#endif
