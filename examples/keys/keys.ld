/* Linker script of keys. The image runs from SDRAM at 0x0c100000, where the ROM monitor
   jumps after reset, so the start-up (.text.start) comes first. The monitor's stacks (the
   lowest grows down from 0x0c7fc000) and its handler table (0x0c7fff00) lie at the top of
   SDRAM, far above the image. */
ENTRY(_start)

MEMORY
{
    /* The rest of SDRAM's first 4 MB block. */
    IMAGE (rwx) : ORIGIN = 0x0c100000, LENGTH = 3M
}

SECTIONS
{
    .text : {
        KEEP(*(.text.start))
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

ASSERT(_start == ORIGIN(IMAGE), "the start-up must come first: the monitor jumps to 0x0c100000")
ASSERT(SIZEOF(.init_array) == 0, "a global object with a constructor: the start-up runs no constructors")
