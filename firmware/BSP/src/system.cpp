// One-time start-up of the chip and the trap handlers of the handler table.
#include "system.h"

#include "s3c44b0x.h"
#include "s3cev40.h"
#include "uart.h"

static void port_init(void);
static void install_dummy_isr(void);
static void show_sys_info(void);

// Masks the interrupts before anything else, and INTMSK still holds all ones on return. Each
// driver unmasks its own source later, as timer0_open does after storing its handler.
extern "C" void sys_init(void)
{
    WTCON = 0x0;
    INTMSK = 0xffffffff;
    LOCKTIME = 0xfff;
    PLLCON = 0x38021;
    CLKSLOW = 0x8;
    CLKCON = 0x7ff8;
    SBUSCON = 0x8000001b;
    SYSCFG = 0x0;
    I_PMST = 0x1f1b;
    I_PSLV = 0x1b1b1b1b;
    INTMOD = 0x0;
    install_dummy_isr();
    EXTINTPND = 0xf;
    I_ISPC = 0xffff;
    INTCON = 0x1;
    SET_OPMODE(SVCMODE);
    SET_IRQFLAG(0);
    SET_FIQFLAG(1);
    port_init();
    uart0_init();
    show_sys_info();
}

extern "C" void sleep(void)
{
    // Read-modify-write keeps the clock bits sys_init chose: 0x7ff8 becomes 0x7ffc.
    CLKCON |= 0x4;
}

static void port_init(void)
{
    // Each data latch is loaded before its control register, so a pin that becomes an output
    // starts high instead of at a stale level.
    PDATA = 0xffffffff;
    PCONA = 0xfe;
    PDATB = 0xffffffff;
    PCONB = 0x14f;
    PDATC = 0xffffffff;
    PCONC = 0x5ff555ff;
    PUPC = 0x94fb;
    PDATD = 0xffffffff;
    PCOND = 0xaaaa;
    PUPD = 0xff;
    PDATE = 0xffffffff;
    PCONE = 0x255a9;
    PUPE = 0x1fb;
    PDATF = 0xffffffff;
    PCONF = 0x251a;
    PUPF = 0x74;
    PDATG = 0xffffffff;
    PCONG = 0xf5ff;
    PUPG = 0x30;
    SPUCR = 0x7;
    EXTINT = 0x22000220;
}

// Every slot from pISR_UNDEF to pISR_USB, in ascending address order, gets the trap
// handler of its own name.
static void install_dummy_isr(void)
{
// These are only defaults: timer0_open overwrites its slot and timer0_close puts the trap back.
#define SYSTEM_INSTALL_TRAP(name) pISR_##name = (uint32)isr_##name##_dummy;
    SYSTEM_TRAP_LIST(SYSTEM_INSTALL_TRAP)
#undef SYSTEM_INSTALL_TRAP
}

static void show_sys_info(void)
{
    uart0_puts("\n\nAplicaci\xf3n\thecha por Tolvane");
    uart0_putchar('\n');
}

// The trap handlers differ only in their name and the byte they show.
static constexpr uint8 SEGS_TRAP_E = 0x70;
static constexpr uint8 SEGS_TRAP_SWI = 0x54;
static constexpr uint8 SEGS_TRAP_TICK = 0x75;

// Compares up to and including the terminator, so a longer name with the same start falls through
// to SEGS_TRAP_E. The && chain stops at the first mismatch and never reads past a shorter name.
static constexpr uint8 trap_pattern(const char* name)
{
    return (name[0] == 'S' && name[1] == 'W' && name[2] == 'I' && name[3] == '\0') ? SEGS_TRAP_SWI
        : (name[0] == 'T' && name[1] == 'I' && name[2] == 'C' && name[3] == 'K' && name[4] == '\0')
        ? SEGS_TRAP_TICK
        : SEGS_TRAP_E;
}

// Polled output works here without interrupts. The interrupted code never resumes, so the pattern
// stays on SEGS.
[[noreturn]] static void trap(const char* message, uint8 pattern)
{
    uart0_puts(message);
    SEGS = pattern;
    for (;;) { }
}

// An entry TIMER0 yields isr_TIMER0_dummy, whose third letter rules out TICK and gives 0x70.
#define SYSTEM_DEFINE_TRAP(name)                                                                             \
    extern "C" void isr_##name##_dummy(void)                                                                 \
    {                                                                                                        \
        trap("\n\n*** ERROR FATAL: ejecutando isr_" #name "_dummy", trap_pattern(#name));                    \
    }
SYSTEM_TRAP_LIST(SYSTEM_DEFINE_TRAP)
#undef SYSTEM_DEFINE_TRAP
