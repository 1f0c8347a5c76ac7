/* Linker script of semihosting. The start-up need not come first: the ROM monitor starts
   the image at its entry point, _start, wherever the linker put it. The monitor's stacks
   (the lowest grows down from 0x0c7fc000) and its handler table (0x0c7fff00) lie at the
   top of SDRAM, far above the image. */
ENTRY(_start)

MEMORY
{
    IMAGE (rwx) : ORIGIN = 0x0c100000, LENGTH = 3M
}

SECTIONS
{
    .text : {
        *(.text .text.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    } > IMAGE
    .rodata : { *(.rodata .rodata.*) } > IMAGE
    .ARM.exidx : { *(.ARM.exidx*) } > IMAGE
    /* Global constructors would be listed here; the start-up runs none, so there must be
       none (the ASSERT below). */
    .init_array : { *(.init_array*) } > IMAGE
    .data : { *(.data .data.*) } > IMAGE
    /* Not in the file: the loader and the start-up zero it. */
    .bss (NOLOAD) : {
        . = ALIGN(4);
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > IMAGE
    /DISCARD/ : { *(.ARM.attributes) *(.comment) *(.note*) }
}

ASSERT(SIZEOF(.init_array) == 0, "a global object with a constructor: the start-up runs no constructors")
