// The ARMv4T core as the board sees it: memory, registers, runs up to a time limit,
// exception entry, and the interrupt inputs. The board, the tests and the debugger use
// only this interface, whichever core sits behind it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "board/bus/access_costs.h"
#include "board/bus/bus.h"
#include "board/bus/debug_points.h"
#include "board/bus/scheduler.h"
#include "board/bus/state.h"
#include "board/core/exceptions.h"

namespace board {

// The time of an instruction: the firmware's software delay loop (six instructions a pass,
// volatile counter in SDRAM, no cache) makes 487 passes per millisecond at 64 MHz on the
// board, so an instruction takes 64000 / (487 x 6) = 32000 / 1461 = 21.9028 MCLK cycles.
// Both cores keep the fraction (core/instruction_clock.h): an instruction takes 21 or 22
// whole cycles, CYCLES_PER_INSTRUCTION at most.
constexpr Cycles INSTRUCTION_TIME_NUMERATOR = 32000, INSTRUCTION_TIME_DENOMINATOR = 1461;
constexpr Cycles CYCLES_PER_INSTRUCTION = 22;

// How the core's instructions take time: FIXED, every one the same (above); ARM7TDMI, by
// the core's cycle types on the memory each cycle touches (core/arm/cycle_costs.h), which
// our interpreter alone models.
enum class CoreTiming { FIXED, ARM7TDMI };
inline constexpr CoreTiming DEFAULT_TIMING = CoreTiming::FIXED;

// BREAKPOINT: before the instruction at a breakpoint; WATCHPOINT: after the instruction
// that made a watched access; STEPPED: after the one instruction of a single step.
enum class CpuStop {
    LIMIT,
    STOP_REQUESTED,
    CALL_RETURNED,
    EXCEPTION,
    ERROR,
    BREAKPOINT,
    WATCHPOINT,
    STEPPED
};

// An exception a run stopped for, that the board has yet to enter.
struct PendingException {
    ExceptionKind kind;
    std::uint32_t link; // the value its entry writes into LR
    std::optional<FaultAccess> access; // aborts: the access that failed
    std::uint32_t vector() const { return exception_vector(kind); }
};

// Which core runs the firmware: our interpreter, or Unicorn as the reference.
enum class CpuKind { INTERPRETER, UNICORN };

class Cpu {
public:
    enum Mode : std::uint32_t {
        USR = 0x10,
        FIQ = 0x11,
        IRQ = 0x12,
        SVC = 0x13,
        ABT = 0x17,
        UND = 0x1b,
        SYS = 0x1f
    };

    virtual ~Cpu() = default;
    Cpu() = default;
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    // --- Memory: what the core maps, and memory as a loader or debugger sees it.
    virtual void map_ram(std::uint32_t base, std::uint32_t size) = 0;
    // Memory that plain stores leave unchanged (the flash bank, which takes its command
    // sequence): a store reaches the bus, which reports it, and completes.
    virtual void map_rom(std::uint32_t base, std::uint32_t size) = 0;
    virtual void map_mmio(std::uint32_t base, std::uint32_t size) = 0;
    // Closes `size` bytes of mapped RAM from `base` to the core's loads and stores (0: opens
    // it again): they go to the bus instead, where a device answers for the range (the
    // internal SRAM's part the cache takes). Our core does it; the Unicorn core keeps the
    // range as RAM and returns false.
    virtual bool close_memory(std::uint32_t base, std::uint32_t size)
    {
        (void)base;
        (void)size;
        return false;
    }
    // RAM and ROM as a debugger or loader sees them (never device registers); false when
    // the range is not all memory. Written code takes effect.
    virtual bool write_memory(std::uint32_t address, const void* data, std::size_t size) = 0;
    virtual bool read_memory(std::uint32_t address, void* data, std::size_t size) const = 0;
    virtual bool is_ram(std::uint32_t address, std::size_t size) const = 0;
    // A number that changes whenever a byte of the range has been written, by the core, a
    // loader or a debugger, since it was last returned: a device that reads memory (the
    // LCD controller's frame fetch) works again only when it changed. A core that cannot
    // tell may return a new number every time.
    virtual std::uint64_t written_version(std::uint32_t address, std::uint32_t size) = 0;

    // --- State: registers, modes, exceptions.
    // Registers of the current mode (15 is the address of the next instruction).
    virtual std::uint32_t reg(int n) const = 0;
    virtual void set_reg(int n, std::uint32_t value) = 0;
    virtual std::uint32_t cpsr() const = 0;
    // Writing CPSR switches the banked registers to the new mode's.
    virtual void set_cpsr(std::uint32_t value) = 0;
    // The current mode's SPSR (CPSR in user and system mode, which have none).
    virtual std::uint32_t spsr() const = 0;

    // Enters an exception as the core does (exceptions.h): CPSR, then SPSR, LR and PC. An
    // IRQ's vector may be its source's (the interrupt controller's vectored mode).
    virtual void enter_exception(ExceptionKind kind, std::uint32_t vector, std::uint32_t link) = 0;
    // The exception the last run stopped for (SWI, undefined, aborts), if any; then
    // enter_pending_exception enters it.
    virtual std::optional<PendingException> pending_exception() const = 0;
    virtual void enter_pending_exception() = 0;

    // --- Run: up to a time limit or a stop, with the interrupt inputs.
    // Runs until the clock reaches `limit` (or an event is due), a stop is requested,
    // the core reaches the call-return address, it takes an exception the board must
    // enter, or an asserted interrupt input becomes deliverable (see set_interrupt_lines).
    virtual CpuStop run(Cycles limit) = 0;
    virtual void request_stop() = 0;
    virtual void set_call_return(std::optional<std::uint32_t> address) = 0;
    virtual void set_idle_skip(bool on) = 0;
    // From now on a run also ends (LIMIT) once instructions() reaches `count`, however the
    // instructions are run: a skipped pass or a compiled loop stops there too, so the next
    // instruction is a real one. NO_INSTRUCTION_LIMIT lifts it. False when the core cannot
    // stop at an instruction count.
    static constexpr std::uint64_t NO_INSTRUCTION_LIMIT = UINT64_MAX;
    virtual bool set_instruction_limit(std::uint64_t) { return false; }

    // The interrupt controller's IRQ and FIQ outputs. While one is asserted, the run ends
    // after the instruction at which the CPSR unmasks it (a handler's return, an MSR), so
    // that the board takes it there and not at the next event.
    virtual void set_interrupt_lines(bool irq, bool fiq) = 0;

    // Instructions run so far (skipped passes included).
    virtual std::uint64_t instructions() const = 0;
    // The instruction making the current device access.
    virtual std::uint32_t access_pc() const = 0;
    // Why the last run stopped with ERROR.
    virtual const std::string& error() const = 0;

    // --- Snapshots: the registers of every mode, memory, the instruction count and the
    // clock's fraction of a cycle, the interrupt inputs. Caches derived from memory
    // (decoded code, loops being skipped) are dropped on a load and built again as the run
    // goes on. A core that cannot throws StateError saying so.
    virtual void save_state(StateWriter& out) const = 0;
    virtual void load_state(StateReader& in) = 0;

    // --- Debug. Breakpoints and RAM watches in debug_points() take effect at the next run.
    // A run started with single step on ends after one instruction (STEPPED), or with
    // the exception that instruction raised. resume_past_breakpoint lets the next run
    // start on a breakpoint at the PC without stopping there.
    DebugPoints& debug_points() { return debug_points_; }
    virtual void set_single_step(bool on) = 0;
    virtual void resume_past_breakpoint() = 0;
    // The watched access a WATCHPOINT stop was for.
    virtual std::optional<WatchHit> take_watch_hit() = 0;
    // nullptr for none; needs a core timed by instructions.
    virtual void set_flow_observer(FlowObserver* observer) = 0;

private:
    DebugPoints debug_points_;
};

// With exact timing every instruction is counted on its own: device accesses see the time
// and PC of their instruction, and an interrupt is taken after the instruction at which it
// falls due rather than at the end of the basic block. The interpreter always times so.
// With `cycle_costs` the core is timed by cycle types on the memory those costs describe
// (CoreTiming::ARM7TDMI), without by the fixed instruction time; `step_cycle_timing` has
// our interpreter step and time each instruction on its own then.
// Throws CpuUnavailable when this build or machine has no such core (no Unicorn library),
// or the core cannot time by cycle types. The machine defines it (board/make_cpu.cpp),
// which knows every core.
std::unique_ptr<Cpu> make_cpu(CpuKind kind, Scheduler& scheduler, Bus& bus, bool exact_timing,
    const AccessCosts* cycle_costs = nullptr, bool step_cycle_timing = false);

struct CpuUnavailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace board
