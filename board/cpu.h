// The ARMv4T core on Unicorn: memory map, MMIO hooks, instruction counting, exception
// entry as the ARM7TDMI does it, and idle skipping of polling loops.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "bus.h"
#include "idle_loop.h"
#include "scheduler.h"

namespace board {

// MCLK cycles per instruction, calibrated so that the firmware's software delay loop
// (six instructions a pass, volatile counter in SDRAM, no cache) makes 487 passes per
// millisecond at 64 MHz, as on the board: 64000 / (487 x 6) = 21.9, rounded to 22.
constexpr Cycles CYCLES_PER_INSTRUCTION = 22;

enum class CpuStop { LIMIT, STOP_REQUESTED, CALL_RETURNED, EXCEPTION, ERROR };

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

    // With exact timing every instruction is counted on its own: device accesses see the
    // time and PC of their instruction, and an interrupt is taken after the instruction at
    // which it falls due rather than at the end of the basic block (slower).
    Cpu(Scheduler& scheduler, Bus& bus, bool exact_timing = false);
    ~Cpu();
    Cpu(const Cpu&) = delete;
    Cpu& operator=(const Cpu&) = delete;

    void map_ram(std::uint32_t base, std::uint32_t size);
    void map_mmio(std::uint32_t base, std::uint32_t size);
    bool write_memory(std::uint32_t address, const void* data, std::size_t size);
    bool read_memory(std::uint32_t address, void* data, std::size_t size) const;
    bool is_ram(std::uint32_t address, std::size_t size) const;

    std::uint32_t reg(int n) const;
    void set_reg(int n, std::uint32_t value);
    std::uint32_t cpsr() const;
    void set_cpsr(std::uint32_t value);

    // Runs until the clock reaches `limit` (or an event is due), a stop is requested,
    // the core reaches `call_return`, or it takes an exception the board must enter.
    CpuStop run(Cycles limit);
    void request_stop() { stop_requested_ = true; }
    void set_call_return(std::optional<std::uint32_t> address) { call_return_ = address; }
    void set_idle_skip(bool on) { idle_skip_ = on; }

    // Enters an exception as the core does: CPSR (mode, I, and F for FIQ and reset), then
    // SPSR, LR and PC. Returns the vector.
    void enter_exception(Mode mode, std::uint32_t vector, std::uint32_t link, bool disable_fiq = false);
    // Enters the exception that the last run stopped for (SWI, undefined, aborts).
    void enter_pending_exception();
    std::uint32_t pending_vector() const { return pending_.vector; }

    std::uint64_t instructions() const { return instructions_; }
    // The instruction making the current device access: exact with exact timing, else the
    // first instruction of its basic block.
    std::uint32_t access_pc() const { return exact_ ? instruction_pc_ : reg(15); }
    const std::string& error() const { return error_; }

private:
    struct PendingException {
        bool set = false;
        Mode mode = SVC;
        std::uint32_t vector = 0;
        std::uint32_t link = 0;
    };
    class BusMemory;

    static void on_block(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* user);
    static void on_code(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* user);
    static void on_interrupt(uc_engine* uc, std::uint32_t intno, void* user);
    static bool on_invalid(uc_engine* uc, void* user);
    static std::uint64_t on_mmio_read(uc_engine* uc, std::uint64_t offset, unsigned size, void* user);
    static void on_mmio_write(
        uc_engine* uc, std::uint64_t offset, unsigned size, std::uint64_t value, void* user);

    void block(std::uint32_t address, std::uint32_t size);
    void instruction(std::uint32_t address);
    void commit_pending();
    void stop_in_hook(CpuStop reason);
    void try_idle_skip(std::uint32_t address, std::uint32_t size, Cycles limit);
    const std::optional<PollingLoop>& loop_at(std::uint32_t address, std::uint32_t size);
    void handle_run_error(uc_err err);

    Scheduler& scheduler_;
    Bus& bus_;
    uc_engine* uc_ = nullptr;
    struct Region {
        std::uint32_t base, size;
        bool mmio;
    };
    std::vector<Region> regions_;
    std::vector<std::unique_ptr<std::pair<Cpu*, std::uint32_t>>> mmio_contexts_;

    Cycles limit_ = 0;
    Cycles pending_cycles_ = 0;
    std::uint64_t pending_instructions_ = 0;
    std::uint64_t instructions_ = 0;
    bool stop_requested_ = false;
    bool stopped_in_hook_ = false;
    CpuStop stop_reason_ = CpuStop::LIMIT;
    std::optional<std::uint32_t> call_return_;
    PendingException pending_;
    std::string error_;

    bool exact_ = false;
    std::uint32_t instruction_pc_ = 0;
    bool idle_skip_ = true;
    std::uint32_t last_block_ = 0xffffffff;
    std::unordered_map<std::uint32_t, std::optional<PollingLoop>> loops_;
};

} // namespace board
