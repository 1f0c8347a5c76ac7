# Loads the scale's firmware into SDRAM through a gdb server and starts main, as the
# board's ROM monitor would: the same file for the virtual board and a real S3CEV40.
#
#   virtual: build/s3cev40-sim --no-firmware --gdb 3333
#   real:    openocd -f interface/ftdi/olimex-arm-usb-ocd-h.cfg -c "adapter speed 1000" \
#              -c "jtag newtap s3c44b0x cpu -irlen 4 -ircapture 0x1 -irmask 0xf" \
#              -c "target create s3c44b0x.cpu arm7tdmi -endian little -chain-position s3c44b0x.cpu" \
#              -c "s3c44b0x.cpu configure -work-area-phys 0x0c7f0000 -work-area-size 0x4000 -work-area-backup 0" \
#              -c "gdb_port 3333" -c "init" -c "arm7_9 dcc_downloads enable" -c "arm7_9 fast_memory_access enable"
#            (the README's command line: OpenOCD ships no configuration for this chip; take the
#            interface file of your adapter from /usr/share/openocd/scripts/interface/)
#   then, from the repository root:
#            gdb-multiarch build/firmware/scale.elf -ex 'target extended-remote :3333' \
#                    -x scripts/load-scale.gdb
#
# The screen bitmaps are read from firmware/assets below the current directory, or from
# the directory in the environment variable S3CEV40_ASSETS.

# Stop the core where it is: at the reset vector on the virtual board; in the ROM
# monitor on a real board, which has set up the clock and the SDRAM controller.
monitor halt
maintenance flush register-cache

# Code, constants and initialised data: the ELF's loadable sections, at 0x0c100000.
load

python
import os
inferior = gdb.selected_inferior()
def address_of(symbol):
    return int(gdb.parse_and_eval("(unsigned int)&" + symbol))
# The zero-initialised data, which the image does not carry.
start, end = address_of("__bss_start"), address_of("__bss_end")
inferior.write_memory(start, bytes(end - start))
# The five screen bitmaps at their addresses.
assets = os.environ.get("S3CEV40_ASSETS", "firmware/assets")
for name, address in (("MENU.bmp", 0x0c210000), ("FRUTAS1.bmp", 0x0c220000), ("FRUTAS2.bmp", 0x0c230000),
                      ("VERDURAS1.bmp", 0x0c250000), ("VERDURAS2.bmp", 0x0c260000)):
    with open(os.path.join(assets, name), "rb") as bitmap:
        inferior.write_memory(address, bitmap.read())
gdb.write("load-scale: .bss cleared (%d bytes), screen bitmaps from %s\n" % (end - start, assets))
end

# A stack for each exception mode the firmware uses, as the ROM monitor sets them
# (writing CPSR switches to that mode's banked SP), IRQ and FIQ off.
set $cpsr = 0xd2
set $sp = 0x0c7fe000
set $cpsr = 0xd7
set $sp = 0x0c7fe800
set $cpsr = 0xdb
set $sp = 0x0c7ff000
set $cpsr = 0xd1
set $sp = 0x0c7ff800
# main runs in SVC mode on the SVC stack; it never returns.
set $cpsr = 0xd3
set $sp = 0x0c7fc000
set $lr = 0
set $pc = main
continue
