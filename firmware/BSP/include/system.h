// System start-up of the S3C44B0X, processor mode codes and the processor status operations.
#ifndef SYSTEM_H
#define SYSTEM_H

#include "common_types.h"

#define USRMODE (0x10)
#define FIQMODE (0x11)
#define IRQMODE (0x12)
#define SVCMODE (0x13)
#define ABTMODE (0x17)
#define UNDMODE (0x1b)
#define SYSMODE (0x1f)

// Read-modify-write of the control field of CPSR. Each is a single asm block so that no
// compiler-generated code sits between the read and the write.
inline void SET_OPMODE(uint32 mode)
{
    uint32 tmp;
    asm volatile("mrs %0, cpsr\n\t"
                 "bic %0, %0, #0x1f\n\t"
                 "orr %0, %0, %1\n\t"
                 "msr cpsr_c, %0"
                 : "=&r"(tmp)
                 : "r"(mode & 0x1f)
                 : "memory");
}

inline void SET_IRQFLAG(uint32 value)
{
    uint32 tmp;
    asm volatile("mrs %0, cpsr\n\t"
                 "bic %0, %0, #0x80\n\t"
                 "orr %0, %0, %1, lsl #7\n\t"
                 "msr cpsr_c, %0"
                 : "=&r"(tmp)
                 : "r"(value & 1)
                 : "memory");
}

inline void SET_FIQFLAG(uint32 value)
{
    uint32 tmp;
    asm volatile("mrs %0, cpsr\n\t"
                 "bic %0, %0, #0x40\n\t"
                 "orr %0, %0, %1, lsl #6\n\t"
                 "msr cpsr_c, %0"
                 : "=&r"(tmp)
                 : "r"(value & 1)
                 : "memory");
}

// IRQs and FIQs off (INT_DISABLE) and back on (INT_ENABLE).
inline void INT_DISABLE(void)
{
    SET_IRQFLAG(1);
    SET_FIQFLAG(1);
}
inline void INT_ENABLE(void)
{
    SET_IRQFLAG(0);
    SET_FIQFLAG(0);
}

// Lets an IRQ handler be interrupted by another IRQ, and stops it again.
inline void IRQ_NESTING_ENABLE(void)
{
    SET_IRQFLAG(0);
}
inline void IRQ_NESTING_DISABLE(void)
{
    SET_IRQFLAG(1);
}

// Critical section against IRQs: LOCK_MUTEX returns the previous CPSR, UNLOCK_MUTEX puts
// its I bit back.
inline uint32 LOCK_MUTEX(void)
{
    uint32 old, tmp;
    asm volatile("mrs %0, cpsr\n\t"
                 "orr %1, %0, #0x80\n\t"
                 "msr cpsr_c, %1"
                 : "=&r"(old), "=&r"(tmp)
                 :
                 : "memory");
    return old;
}

inline void UNLOCK_MUTEX(uint32 old)
{
    uint32 tmp;
    asm volatile("mrs %0, cpsr\n\t"
                 "bic %0, %0, #0x80\n\t"
                 "and %1, %1, #0x80\n\t"
                 "orr %0, %0, %1\n\t"
                 "msr cpsr_c, %0"
                 : "=&r"(tmp), "+r"(old)
                 :
                 : "memory");
}

// Read-modify-write of a register that interrupt handlers also update (TCON, INTMSK):
// with IRQs off no handler runs between the read and the write, so its change survives.
inline void update_bits(volatile uint32& reg, uint32 mask, uint32 bits)
{
    uint32 saved = LOCK_MUTEX();
    reg = (reg & ~mask) | bits;
    UNLOCK_MUTEX(saved);
}

inline void NOP(void)
{
    asm volatile("mov r0, r0");
}

extern "C" {

void sys_init(void);
void sleep(void);

// Trap handlers: print their own name on serial port 0, show a pattern on the
// seven-segment display and halt.
#define SYSTEM_TRAP_LIST(X)                                                                                  \
    X(UNDEF)                                                                                                 \
    X(SWI) X(PABORT) X(DABORT) X(IRQ) X(FIQ) X(ADC) X(RTC) X(UTXD1) X(UTXD0) X(SIO) X(IIC) X(URXD1) X(URXD0) \
        X(TIMER5) X(TIMER4) X(TIMER3) X(TIMER2) X(TIMER1) X(TIMER0) X(UERR01) X(WDT) X(BDMA1) X(BDMA0)       \
            X(ZDMA1) X(ZDMA0) X(TICK) X(PB) X(ETHERNET) X(TS) X(KEYPAD) X(USB)

#define SYSTEM_DECLARE_TRAP(name) void isr_##name##_dummy(void) __attribute__((noreturn));
SYSTEM_TRAP_LIST(SYSTEM_DECLARE_TRAP)
#undef SYSTEM_DECLARE_TRAP
}

#endif
