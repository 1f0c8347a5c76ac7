/* Start-up of semihosting: the image's entry point (_start in the linker script), placed
   after main by the linker.

   After reset the board's ROM monitor gives every processor mode its own stack and jumps
   here in SVC mode with IRQ and FIQ off; every device is at its reset value. main's
   return value becomes the run's exit status through SYS_EXIT_EXTENDED. */

    .syntax unified
    .arm
    .text

    .equ WTCON, 0x01d30000
    .equ SYS_EXIT_EXTENDED, 0x20
    .equ ADP_Stopped_ApplicationExit, 0x20026

    .global _start
_start:
    /* The watchdog would reset the board after about a second: WTCON = 0 stops it. */
    ldr   r0, =WTCON
    mov   r1, #0
    str   r1, [r0]

    /* Zero .bss: a reset keeps memory as the program left it. */
    ldr   r0, =__bss_start
    ldr   r1, =__bss_end
    mov   r2, #0
1:  cmp   r0, r1
    strlo r2, [r0], #4
    blo   1b

    bl    main

    /* Exit with main's value: the block {reason, status} on the stack. */
    ldr   r1, =ADP_Stopped_ApplicationExit
    push  {r0}
    push  {r1}
    mov   r1, sp
    mov   r0, #SYS_EXIT_EXTENDED
    svc   0x123456
2:  b     2b

    .ltorg
