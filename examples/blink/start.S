/* Start-up of blink: the image's first code, at 0x0c100000.

   After reset the board's ROM monitor gives every processor mode its own stack and jumps
   here in SVC mode with IRQ and FIQ off; every device is at its reset value. */

    .syntax unified
    .arm
    .section .text.start, "ax"

    .equ WTCON, 0x01d30000

    .global _start
_start:
    /* The watchdog runs from reset and resets the board after about a second unless it
       is turned off: WTCON = 0 stops it. */
    ldr   r0, =WTCON
    mov   r1, #0
    str   r1, [r0]

    /* Zero .bss (the variables without an initial value). The loader zeroes it when it
       loads the image, but a reset keeps memory as the program left it. The linker
       script aligns both ends to a word. */
    ldr   r0, =__bss_start
    ldr   r1, =__bss_end
    mov   r2, #0
1:  cmp   r0, r1
    strlo r2, [r0], #4
    blo   1b

    /* main runs on the SVC stack the monitor set (its top at 0x0c7fc000). */
    bl    main

    /* main never returns; should it, stay here. */
2:  b     2b

    .ltorg
