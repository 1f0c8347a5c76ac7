// What the board offers its device models: the clock and scheduler, the interrupt
// controller's request lines, MCLK, reports, and a way to end the current CPU slice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "scheduler.h"

namespace board {

class InterruptController;

// Interrupt sources by their bit in INTMSK/INTPND.
enum class Irq : int {
    ADC = 0,
    RTC = 1,
    UTXD1 = 2,
    UTXD0 = 3,
    SIO = 4,
    IIC = 5,
    URXD1 = 6,
    URXD0 = 7,
    TIMER5 = 8,
    TIMER4 = 9,
    TIMER3 = 10,
    TIMER2 = 11,
    TIMER1 = 12,
    TIMER0 = 13,
    UERR01 = 14,
    WDT = 15,
    BDMA1 = 16,
    BDMA0 = 17,
    ZDMA1 = 18,
    ZDMA0 = 19,
    TICK = 20,
    EINT4567 = 21,
    EINT3 = 22,
    EINT2 = 23,
    EINT1 = 24,
    EINT0 = 25,
};

// What a report is about, for the board's report limiter.
enum class ReportKind {
    UNKNOWN_ADDRESS, // an access to an address no device model knows
    CLOCK_OFF, // a device used while its clock is off
    NOT_MODELLED, // a setting kept but not honoured
    FAULT, // an abort, an undefined instruction, a slot without code
    OTHER, // anything else a device reports
};

class Services {
public:
    virtual ~Services() = default;
    virtual Scheduler& scheduler() = 0;
    Cycles now() { return scheduler().now(); }
    virtual InterruptController& intc() = 0;
    virtual std::uint32_t mclk_hz() const = 0;
    // The interrupt controller's IRQ and FIQ outputs to the core changed: the core ends
    // its run where an asserted one becomes deliverable.
    virtual void interrupt_lines(bool irq, bool fiq) = 0;
    // A problem with what the firmware asked of a device (an unsupported mode, an unknown
    // register): printed once per distinct text and kept for tests. `address` is the address
    // accessed for an UNKNOWN_ADDRESS report and unused for the others.
    virtual void report(ReportKind kind, const std::string& text, std::uint32_t address) = 0;
    void report(ReportKind kind, const std::string& text) { report(kind, text, 0); }
    void report(const std::string& text) { report(ReportKind::OTHER, text, 0); }
    // Any interrupt request, masked or not: wakes a core in IDLE.
    virtual void interrupt_requested() = 0;
    // Reads RAM or ROM as a bus master would (the LCD controller's DMA); false when the
    // range is not memory.
    virtual bool read_memory(std::uint32_t address, void* data, std::size_t size) = 0;
    // A number that changes whenever a byte of the range has been written since it was
    // last returned for that range (see Cpu::written_version): a master that reads the same
    // memory again and again (the LCD controller) rereads it only when it changed.
    virtual std::uint64_t written_version(std::uint32_t address, std::uint32_t size) = 0;
    // The core enters IDLE until the next interrupt request (CLKCON's IDLE bit).
    virtual void enter_idle_mode() = 0;
    // Whether CLKCON lets through the clock that `clkcon_bit` gates; and, from the clock
    // and power block, that CLKCON's clock bits changed.
    virtual bool clock_on(std::uint32_t clkcon_bit) const = 0;
    virtual void clocks_changed() = 0;
    // The watchdog's reset: what the chip's reset pin does (Board::reset).
    virtual void reset_board() = 0;
};

} // namespace board
