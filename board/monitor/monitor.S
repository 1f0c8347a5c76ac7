/* ROM monitor of the virtual board, at address 0.

   Reset gives every exception mode its own stack and enters the image at its entry point
   in SVC mode: the loader writes the entry into firmware_entry (0x0c100000, the scale's
   main, when it writes nothing). A Thumb entry goes through thumb_entry, which the loader
   puts there instead with the entry in thumb_target. Every exception vector and every vectored-IRQ address passes
   control on to the address held in its slot of the handler table at 0x0c7fff00, with
   all registers, the stack pointer and SPSR exactly as the exception left them. */

    .syntax unified
    .arm
    .section .vectors, "ax"

    .equ ISR_TABLE,  0x0c7fff00
    .equ SVC_STACK,  0x0c7fc000
    .equ IRQ_STACK,  0x0c7fe000
    .equ ABT_STACK,  0x0c7fe800
    .equ UND_STACK,  0x0c7ff000
    .equ FIQ_STACK,  0x0c7ff800

    .global _start
_start:
    b   reset               /* 0x00 */
    b   via_UNDEF           /* 0x04 */
    b   via_SWI             /* 0x08 */
    b   via_PABORT          /* 0x0c */
    b   via_DABORT          /* 0x10 */
    b   .                   /* 0x14 reserved */
    b   via_IRQ             /* 0x18 non-vectored IRQ */
    b   via_FIQ             /* 0x1c */
    /* Vectored IRQ addresses, one per source. */
    b   via_USB             /* 0x20 EINT0 */
    b   via_KEYPAD          /* 0x24 EINT1 */
    b   via_TS              /* 0x28 EINT2 */
    b   via_ETHERNET        /* 0x2c EINT3 */
    b   via_PB              /* 0x30 EINT4567 */
    b   via_TICK            /* 0x34 */
    b   .                   /* 0x38 */
    b   .                   /* 0x3c */
    b   via_ZDMA0           /* 0x40 */
    b   via_ZDMA1           /* 0x44 */
    b   via_BDMA0           /* 0x48 */
    b   via_BDMA1           /* 0x4c */
    b   via_WDT             /* 0x50 */
    b   via_UERR01          /* 0x54 */
    b   .                   /* 0x58 */
    b   .                   /* 0x5c */
    b   via_TIMER0          /* 0x60 */
    b   via_TIMER1          /* 0x64 */
    b   via_TIMER2          /* 0x68 */
    b   via_TIMER3          /* 0x6c */
    b   via_TIMER4          /* 0x70 */
    b   via_TIMER5          /* 0x74 */
    b   .                   /* 0x78 */
    b   .                   /* 0x7c */
    b   via_URXD0           /* 0x80 */
    b   via_URXD1           /* 0x84 */
    b   via_IIC             /* 0x88 */
    b   via_SIO             /* 0x8c */
    b   via_UTXD0           /* 0x90 */
    b   via_UTXD1           /* 0x94 */
    b   .                   /* 0x98 */
    b   .                   /* 0x9c */
    b   via_RTC             /* 0xa0 */
    b   .                   /* 0xa4 */
    b   .                   /* 0xa8 */
    b   .                   /* 0xac */
    b   .                   /* 0xb0 */
    b   .                   /* 0xb4 */
    b   .                   /* 0xb8 */
    b   .                   /* 0xbc */
    b   via_ADC             /* 0xc0 */

    .text
reset:
    msr cpsr_c, #0xd2       /* IRQ mode, IRQ and FIQ off */
    ldr sp, =IRQ_STACK
    msr cpsr_c, #0xd7       /* abort mode */
    ldr sp, =ABT_STACK
    msr cpsr_c, #0xdb       /* undefined mode */
    ldr sp, =UND_STACK
    msr cpsr_c, #0xd1       /* FIQ mode */
    ldr sp, =FIQ_STACK
    msr cpsr_c, #0xd3       /* SVC mode */
    ldr sp, =SVC_STACK
    ldr lr, =monitor_main_returned
    ldr pc, firmware_entry

    .global monitor_main_returned
monitor_main_returned:
    b   monitor_main_returned

    /* The board's test harness sets LR here when it calls a firmware function. */
    .global monitor_call_return
monitor_call_return:
    b   monitor_call_return

/* Jump to the handler in the slot at ISR_TABLE + offset without changing any register:
   the target is written into a word reserved on the stack and popped into PC together
   with the scratch register. */
.macro VIA name, offset
via_\name:
    sub   sp, sp, #4
    stmfd sp!, {r0}
    ldr   r0, =(ISR_TABLE + \offset)
    ldr   r0, [r0]
    str   r0, [sp, #4]
    ldmfd sp!, {r0, pc}
.endm

    VIA UNDEF,    0x04
    VIA SWI,      0x08
    VIA PABORT,   0x0c
    VIA DABORT,   0x10
    VIA IRQ,      0x18
    VIA FIQ,      0x1c
    VIA ADC,      0x20
    VIA RTC,      0x24
    VIA UTXD1,    0x28
    VIA UTXD0,    0x2c
    VIA SIO,      0x30
    VIA IIC,      0x34
    VIA URXD1,    0x38
    VIA URXD0,    0x3c
    VIA TIMER5,   0x40
    VIA TIMER4,   0x44
    VIA TIMER3,   0x48
    VIA TIMER2,   0x4c
    VIA TIMER1,   0x50
    VIA TIMER0,   0x54
    VIA UERR01,   0x58
    VIA WDT,      0x5c
    VIA BDMA1,    0x60
    VIA BDMA0,    0x64
    VIA ZDMA1,    0x68
    VIA ZDMA0,    0x6c
    VIA TICK,     0x70
    VIA PB,       0x74
    VIA ETHERNET, 0x78
    VIA TS,       0x7c
    VIA KEYPAD,   0x80
    VIA USB,      0x84

    .ltorg

    /* Written by the loader; one load into PC, as many instructions as a fixed jump. */
    .global firmware_entry
firmware_entry:
    .word 0x0c100000

    /* ARMv4T loads into PC do not change state: a Thumb entry takes a BX (r12, the
       scratch register, holds the entry). */
    .global thumb_entry
thumb_entry:
    ldr r12, thumb_target
    bx  r12
    .global thumb_target
thumb_target:
    .word 0

/* The memory controller as the board's monitor sets it, run before the image under cycle
   timing (the loader then puts memory_setup into firmware_entry and the entry into
   memory_setup_entry): banks 1-7 16 bits wide, bank 6 SDRAM with Trcd 4 clocks and 8
   column address bits, CAS latency 3; BANKCON0-5, REFRESH and BANKSIZE stay at their
   reset values. Every register is kept (r0 and r1 on the SVC stack). docs/memory-timing.md gives
   the delay loop's pass under this setting. */
    .equ MEMORY_CONTROLLER, 0x01c80000
    .global memory_setup
memory_setup:
    stmfd sp!, {r0, r1}
    ldr r0, =MEMORY_CONTROLLER
    ldr r1, =0x11111110     /* BWSCON */
    str r1, [r0]
    ldr r1, =0x00018008     /* BANKCON6 */
    str r1, [r0, #0x1c]
    mov r1, #0x30           /* MRSRB6 */
    str r1, [r0, #0x2c]
    ldmfd sp!, {r0, r1}
    ldr pc, memory_setup_entry
    .global memory_setup_entry
memory_setup_entry:
    .word 0x0c100000
    .ltorg
