/* The firmware runs from SDRAM at 0x0c100000 with main at its first address. The
   zero-initialised data is not part of the image: the loader clears it. */
ENTRY(main)

MEMORY
{
    IMAGE (rwx) : ORIGIN = 0x0c100000, LENGTH = 0x00110000
}

SECTIONS
{
    .text : {
        KEEP(*(.text.startup.main))
        *(.text.startup .text.startup.*)
        *(.text .text.*)
        *(.glue_7 .glue_7t .vfp11_veneer .v4_bx)
    } > IMAGE
    .rodata : { *(.rodata .rodata.*) } > IMAGE
    .ARM.exidx : { *(.ARM.exidx*) } > IMAGE
    .data : { *(.data .data.*) } > IMAGE
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*) *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > IMAGE
    _end = .;
    /* Asks the loader for the five screen bitmaps, the first at this address. */
    __scale_pictures = 0x0c210000;
    /DISCARD/ : { *(.ARM.attributes) *(.comment) *(.note*) }
}
