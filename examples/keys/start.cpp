// Start-up of keys, in C++: the image's first code, at 0x0c100000.
//
// After reset the board's ROM monitor gives every processor mode its own stack and jumps
// here in SVC mode with IRQ and FIQ off, so C++ can run at once on the monitor's SVC stack
// (its top at 0x0c7fc000). Every device is at its reset value.
#include "s3c44b0x.h"

// Both ends of .bss, from the linker script, word-aligned.
extern "C" uint32 __bss_start[], __bss_end[];
extern "C" int main(void);

// The section name puts this function first in the image (see keys.ld).
extern "C" [[noreturn]] __attribute__((section(".text.start"))) void _start(void)
{
    // The watchdog runs from reset and resets the board after about a second unless it
    // is turned off. (sys_init does it too; this way nothing before it can be too slow.)
    WTCON = 0;
    // Zero .bss (the variables without an initial value). The loader zeroes it when it
    // loads the image, but a reset keeps memory as the program left it.
    for (uint32* word = __bss_start; word < __bss_end; ++word) {
        *word = 0;
    }
    main();
    // main never returns; should it, stay here.
    for (;;) { }
}
