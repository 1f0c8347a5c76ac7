/* The ROM monitor: vectors at address 0, code right after them. */
ENTRY(_start)
SECTIONS
{
    . = 0x0;
    .vectors : { KEEP(*(.vectors)) }
    .text : { *(.text*) }
    /DISCARD/ : { *(.ARM.attributes) }
}
