// Blink: the board's two LEDs go on and off every half second, driven by the interrupt
// of PWM timer 0.
#include <stdint.h>

namespace {

// A device register: a word at a fixed address. volatile makes every read and write in
// the code reach the device, in the order written.
inline volatile uint32_t& reg(uint32_t address)
{
    return *reinterpret_cast<volatile uint32_t*>(address);
}

// I/O port B: the LEDs sit on pins PB9 and PB10 and light while the pin drives 0.
constexpr uint32_t PCONB = 0x01d20008; // a bit per pin: 0 output, 1 the pin's bus function
constexpr uint32_t PDATB = 0x01d2000c; // a bit per pin: the level an output drives
constexpr uint32_t LEDS = (1u << 9) | (1u << 10);

// PWM timers. Timer 0 counts down at MCLK / (prescaler 0 + 1) / divider.
constexpr uint32_t TCFG0 = 0x01d50000; // bits 7..0: prescaler of timers 0 and 1
constexpr uint32_t TCFG1 = 0x01d50004; // bits 3..0: timer 0's divider (3 = 1/16)
constexpr uint32_t TCON = 0x01d50008; // bits 3..0 for timer 0: start, manual update, inverter, auto-reload
constexpr uint32_t TCNTB0 = 0x01d5000c; // the count it starts from
constexpr uint32_t TCMPB0 = 0x01d50010; // compare value (only for the PWM output, unused here)
constexpr uint32_t TCON0_START = 1u << 0, TCON0_MANUAL_UPDATE = 1u << 1, TCON0_AUTO_RELOAD = 1u << 3;

// Interrupt controller.
constexpr uint32_t INTCON = 0x01e00000; // bit 2: 0 vectored; bit 1: 0 IRQ on; bit 0: 0 FIQ on
constexpr uint32_t INTMSK = 0x01e0000c; // a 1 masks the source; bit 26 masks them all
constexpr uint32_t I_ISPC = 0x01e00024; // a 1 written clears that source's pending bit
constexpr uint32_t BIT_GLOBAL = 1u << 26;
constexpr uint32_t BIT_TIMER0 = 1u << 13;

// The handler table at the top of SDRAM: the monitor's vector for timer 0 (0x60) jumps
// to the address held in this word.
constexpr uint32_t HANDLER_TIMER0 = 0x0c7fff54;

// MCLK is 64 MHz. 64 MHz / 250 / 16 = 16000 counts a second. After reaching 0 the timer
// reloads TCNTB0 on the next count, so a period is TCNTB0 + 1 counts: 8000, half a second.
constexpr uint32_t PRESCALER = 250 - 1;
constexpr uint32_t DIVIDER_1_16 = 3;
constexpr uint32_t COUNTS_PER_HALF_SECOND = 8000;

} // namespace

// Runs each time timer 0 reaches 0. The IRQ attribute makes the compiler save every
// register the handler uses and return with the instruction that leaves IRQ mode.
extern "C" __attribute__((interrupt("IRQ"))) void timer0_isr()
{
    reg(PDATB) = reg(PDATB) ^ LEDS; // both LEDs change
    reg(I_ISPC) = BIT_TIMER0; // served: without this the request stays pending and comes back at once
}

extern "C" int main()
{
    // The LEDs: first drive both pins high (dark), then make them outputs. The other
    // pins of port B keep their functions.
    reg(PDATB) = reg(PDATB) | LEDS;
    reg(PCONB) = reg(PCONB) & ~LEDS;

    // Timer 0 every half second with auto-reload. The manual update copies TCNTB0 into
    // the counter; the second write starts it (and must clear the manual update).
    reg(TCFG0) = (reg(TCFG0) & ~0xffu) | PRESCALER;
    reg(TCFG1) = (reg(TCFG1) & ~0xfu) | DIVIDER_1_16;
    reg(TCNTB0) = COUNTS_PER_HALF_SECOND - 1;
    reg(TCMPB0) = 0;
    reg(TCON) = (reg(TCON) & ~0xfu) | TCON0_MANUAL_UPDATE;
    reg(TCON) = (reg(TCON) & ~0xfu) | TCON0_START | TCON0_AUTO_RELOAD;

    // The handler into its slot, then the interrupt controller: vectored mode, IRQ line
    // on, FIQ off; timer 0 unmasked (with the global mask bit), its stale request cleared.
    reg(HANDLER_TIMER0) = reinterpret_cast<uint32_t>(&timer0_isr);
    reg(I_ISPC) = BIT_TIMER0;
    reg(INTCON) = 0x1;
    reg(INTMSK) = reg(INTMSK) & ~(BIT_GLOBAL | BIT_TIMER0);

    // The core's own IRQ switch: CPSR = SVC mode (0x13) with I clear and F set (0x40).
    asm volatile("msr cpsr_c, #0x53" ::: "memory");

    // Everything else happens in the interrupt.
    for (;;) { }
}
