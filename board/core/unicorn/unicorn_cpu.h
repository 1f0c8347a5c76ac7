// The reference core on Unicorn: memory map, MMIO hooks, instruction counting, exception
// entry as the ARM7TDMI does it, and idle skipping of polling loops.
#pragma once

#include <unicorn/unicorn.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/bus/bus.h"
#include "board/bus/scheduler.h"
#include "board/core/cpu.h"
#include "board/idle_skip/instruction_timing.h"
#include "board/idle_skip/polling_loop_skip.h"

namespace board {

class UnicornCpu final : public Cpu {
public:
    // With exact timing every instruction is counted on its own: device accesses see the
    // time and PC of their instruction, and an interrupt is taken after the instruction at
    // which it falls due rather than at the end of the basic block (slower).
    UnicornCpu(Scheduler& scheduler, Bus& bus, bool exact_timing = false);
    ~UnicornCpu() override;

    void map_ram(std::uint32_t base, std::uint32_t size) override;
    void map_rom(std::uint32_t base, std::uint32_t size) override;
    void map_mmio(std::uint32_t base, std::uint32_t size) override;
    bool write_memory(std::uint32_t address, const void* data, std::size_t size) override;
    bool read_memory(std::uint32_t address, void* data, std::size_t size) const override;
    bool is_ram(std::uint32_t address, std::size_t size) const override;
    // Unicorn has no cheap way to see stores: every range counts as written.
    std::uint64_t written_version(std::uint32_t, std::uint32_t) override { return ++written_version_; }
    // Unicorn's internal state (its translation blocks, its pending exits) is not ours to
    // save: snapshots need our interpreter.
    void save_state(StateWriter&) const override { throw StateError(NO_SNAPSHOTS); }
    void load_state(StateReader&) override { throw StateError(NO_SNAPSHOTS); }
    static constexpr const char* NO_SNAPSHOTS
        = "the Unicorn core (--cpu unicorn) cannot save or load the board's state; use --cpu interpreter";

    std::uint32_t reg(int n) const override;
    void set_reg(int n, std::uint32_t value) override;
    std::uint32_t cpsr() const override;
    std::uint32_t spsr() const override;
    void set_cpsr(std::uint32_t value) override;

    CpuStop run(Cycles limit) override;
    void request_stop() override { stop_requested_ = true; }
    void set_call_return(std::optional<std::uint32_t> address) override { call_return_ = address; }
    void set_idle_skip(bool on) override { idle_skip_ = on; }

    void enter_exception(ExceptionKind kind, std::uint32_t vector, std::uint32_t link) override;
    std::optional<PendingException> pending_exception() const override;
    void enter_pending_exception() override;

    // Breakpoints, stepping and the flow observer need exact timing.
    void set_single_step(bool on) override { single_step_ = on; }
    void resume_past_breakpoint() override { skip_breakpoint_ = reg(15); }
    std::optional<WatchHit> take_watch_hit() override;
    void set_flow_observer(FlowObserver* observer) override { observer_ = observer; }
    void set_interrupt_lines(bool irq, bool fiq) override;

    std::uint64_t instructions() const override { return instructions_; }
    // The instruction making the current device access: exact with exact timing, else the
    // first instruction of its basic block.
    std::uint32_t access_pc() const override { return exact_ ? instruction_pc_ : reg(15); }
    const std::string& error() const override { return error_; }

private:
    static void on_block(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* user);
    static void on_code(uc_engine* uc, std::uint64_t address, std::uint32_t size, void* user);
    static void on_interrupt(uc_engine* uc, std::uint32_t intno, void* user);
    static bool on_invalid(uc_engine* uc, void* user);
    static void on_memory(
        uc_engine* uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t value, void* user);
    static bool on_write_protected(
        uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value, void* user);
    static bool on_unmapped(
        uc_engine* uc, uc_mem_type type, std::uint64_t address, int size, std::int64_t value, void* user);
    static std::uint64_t on_mmio_read(uc_engine* uc, std::uint64_t offset, unsigned size, void* user);
    static void on_mmio_write(
        uc_engine* uc, std::uint64_t offset, unsigned size, std::uint64_t value, void* user);

    // 2 in Thumb state, 4 in ARM state.
    std::uint32_t instruction_bytes() const;
    // The instruction at `pc` raised an exception, for the board to enter.
    void raise(ExceptionKind kind, std::uint32_t pc);
    void block(std::uint32_t address, std::uint32_t size);
    void instruction(std::uint32_t address, std::uint32_t size);
    void commit_pending();
    void stop_in_hook(std::uint32_t address, CpuStop reason);
    bool interrupt_deliverable() const;
    void try_idle_skip(std::uint32_t address, std::uint32_t size, Cycles limit);
    void handle_run_error(uc_err err);
    void sync_watch_hook();
    // The debugger's reasons to stop at an instruction or block boundary, if any.
    std::optional<CpuStop> debug_stop() const;
    std::optional<CpuStop> finish_previous();

    Scheduler& scheduler_;
    Bus& bus_;
    uc_engine* uc_ = nullptr;
    struct Region {
        std::uint32_t base, size;
        bool mmio;
    };
    std::vector<Region> regions_;
    std::vector<std::unique_ptr<std::pair<UnicornCpu*, std::uint32_t>>> mmio_contexts_;

    Cycles limit_ = 0;
    Cycles pending_cycles_ = 0;
    std::uint64_t pending_instructions_ = 0;
    std::uint64_t instructions_ = 0;
    bool stop_requested_ = false;
    bool stopped_in_hook_ = false;
    std::uint32_t stop_pc_ = 0; // where a run stopped in a hook resumes
    CpuStop stop_reason_ = CpuStop::LIMIT;
    std::optional<std::uint32_t> call_return_;
    std::optional<PendingException> pending_; // its access is fault_
    std::string error_;

    bool exact_ = false;
    std::uint32_t block_instruction_bytes_ = 4; // of the block running, found at its start
    std::uint32_t instruction_pc_ = 0;
    bool idle_skip_ = true;
    std::uint32_t last_block_ = 0xffffffff;
    bool irq_line_ = false, fiq_line_ = false;
    std::uint64_t written_version_ = 0;
    WholeCycleTiming timing_ { CYCLES_PER_INSTRUCTION };
    PollingLoopSkip polling_;

    bool single_step_ = false;
    bool stepped_ = false; // the one instruction of a step has run
    std::optional<std::uint32_t> skip_breakpoint_;
    std::optional<WatchHit> watch_hit_;
    std::optional<uc_hook> watch_hook_;
    std::optional<FaultAccess> fault_;
    FlowObserver* observer_ = nullptr;
};

} // namespace board
