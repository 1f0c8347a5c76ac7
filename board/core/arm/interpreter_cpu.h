// Our ARMv4T core: a pre-decoded interpreter of the ARM and Thumb instruction sets with
// every instruction timed on its own, interrupts taken after the instruction that makes
// them deliverable, and idle skipping of loops in a steady state (board/idle_skip).
//
// The step loop tests one flags word between instructions; everything that must stop or
// look at the run (a stop request, an exception, a CPSR write, a device access, a backward
// branch) sets a bit in it. Breakpoints, single steps and watchpoints fit in the same way:
// a bit set while any are active, tested there.
//
// Without a debugger, runs of instructions in one state go through a tight inner loop that
// leaves it only for a raised flag, the call's return or the deadline (an instruction
// count); the clock is then advanced in bulk, and brought up to the instruction before any
// device access, so every access still sees its own instruction's time.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "board/core/cpu.h"
#include "board/idle_skip/skip_order.h"
#include "board/idle_skip/skipped_core.h"
#include "compiled_loop.h"
#include "core.h"
#include "cycle_costs.h"

namespace board {

class InterpreterCpu final : public Cpu, private arm::ClockSync, private SkippedCore {
public:
    // With `cycle_costs` each instruction takes what its cycle types cost on that memory
    // (cycle_costs.h), priced from costs kept for it (or stepped and timed on its own when
    // debugging, when the costs depend on history, or after set_step_timing), and a skipped
    // pass costs what the pass before it cost; without, the fixed instruction time
    // (board/core/instruction_clock.h).
    InterpreterCpu(Scheduler& scheduler, Bus& bus, const AccessCosts* cycle_costs = nullptr);

    void map_ram(std::uint32_t base, std::uint32_t size) override { core_.memory.map_ram(base, size); }
    void map_rom(std::uint32_t base, std::uint32_t size) override { core_.memory.map_rom(base, size); }
    void map_mmio(std::uint32_t base, std::uint32_t size) override { core_.memory.map_mmio(base, size); }
    bool close_memory(std::uint32_t base, std::uint32_t size) override
    {
        core_.memory.close_range(base, size);
        return true;
    }
    bool write_memory(std::uint32_t address, const void* data, std::size_t size) override;
    bool read_memory(std::uint32_t address, void* data, std::size_t size) const override;
    bool is_ram(std::uint32_t address, std::size_t size) const override;
    std::uint64_t written_version(std::uint32_t address, std::uint32_t size) override;

    std::uint32_t reg(int n) const override { return core_.regs.r[n]; }
    void set_reg(int n, std::uint32_t value) override
    {
        core_.regs.r[n] = value;
        if (n == 15)
            forget_pass(); // a jump from outside: no pass of a loop goes on
    }
    std::uint32_t cpsr() const override { return core_.regs.cpsr; }
    std::uint32_t spsr() const override { return core_.regs.spsr(); }
    void set_cpsr(std::uint32_t value) override;

    CpuStop run(Cycles limit) override;
    // Under cycle timing: every instruction stepped and timed on its own (the reference
    // the fast path is held to), instead of priced from costs kept for it.
    void set_step_timing(bool on) { step_timing_ = on; }
    void request_stop() override { core_.flags |= arm::Core::STOP; }
    void set_call_return(std::optional<std::uint32_t> address) override;
    void set_idle_skip(bool on) override;
    bool set_instruction_limit(std::uint64_t count) override
    {
        instruction_limit_ = count;
        return true;
    }
    void set_interrupt_lines(bool irq, bool fiq) override;

    void enter_exception(ExceptionKind kind, std::uint32_t vector, std::uint32_t link) override;
    std::optional<PendingException> pending_exception() const override { return core_.pending; }
    void enter_pending_exception() override;

    void set_single_step(bool on) override { single_step_ = on; }
    void resume_past_breakpoint() override { skip_breakpoint_ = core_.regs.r[15]; }
    std::optional<WatchHit> take_watch_hit() override;
    void set_flow_observer(FlowObserver* observer) override { observer_ = observer; }

    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;

    std::uint64_t instructions() const override { return executed(); }
    std::uint32_t access_pc() const override { return core_.pc; }
    const std::string& error() const override { return error_; }

private:
    static constexpr std::uint64_t NO_CALL_RETURN = 1ull << 32;

    CpuStop run_loop();
    // Without a debugger: the clock is advanced in bulk, when a device is accessed, a flag
    // is raised or the run ends, and the deadline is a count of instructions.
    CpuStop run_fast(Cycles deadline);
    // The instruction-by-instruction run: debugging, and cycle timing whose costs cannot be
    // kept (AccessCosts::history_dependent) or when asked for (set_step_timing).
    CpuStop run_stepped(Cycles deadline, bool debugging);
    // Under cycle timing without a debugger: the run_fast's way, each instruction priced
    // from the costs kept for it (arm::InstructionCost), the clock advanced in bulk and
    // the deadline a time, tested before every instruction.
    CpuStop run_timed(Cycles deadline);
    template <bool THUMB> void run_timed_straight(std::uint64_t call_return);
    template <bool THUMB> arm::Decoded* run_timed_sequence(std::uint32_t& pc, std::uint32_t stop);
    // The cycles of the instruction whose cost is `cost` at `pc`, known before it runs.
    Cycles cycles_before(
        arm::InstructionCost& cost, std::uint32_t pc, bool thumb, bool& passes, std::uint32_t& data_address);
    // Its refill's, once it ran (it may have gone on elsewhere, or raised an exception).
    Cycles refill_after(std::uint32_t fallthrough);
    // An instruction that changed the access costs (a memory controller write) is priced
    // with the new ones, as the stepped run does.
    Cycles repriced(std::uint32_t pc, bool thumb, bool passes, std::uint32_t data_address);
    // run_compiled's under cycle timing: the passes priced as they run, up to the deadline.
    void run_timed_compiled(arm::Decoded& branch, std::uint32_t& pc, std::uint64_t call_return);
    // A loop head the fast path let go by: the pass from it starts here.
    void note_loop_head(std::uint32_t head)
    {
        pass_head_ = head;
        pass_start_ = cycle_log_.count();
    }
    void sync_clock() override;
    // Under cycle timing every device access ends the straight run: the access may have
    // changed the costs, or turned on what makes them depend on history.
    bool deadline_moved() override { return timed_ || scheduler_.next_time() < deadline_; }
    // Within a straight run the instructions before the executing one are counted by its
    // address: the run keeps no count of its own.
    std::uint64_t executed() const override
    {
        return instructions_ + (run_shift_ ? (core_.pc - run_start_) >> run_shift_ : 0);
    }
    // The instruction count at which the next instruction would start at or after `deadline`,
    // or the instruction limit when that comes first.
    std::uint64_t deadline_count(Cycles deadline) const;
    // The deadline, brought forward to the start of the instruction past the limit, so that
    // idle skipping skips no pass beyond it.
    Cycles skip_deadline(Cycles deadline) const;
    // Runs instructions in one state (every change of it raises a flag) until a flag is
    // raised, PC reaches the call's return or the count reaches `end`.
    template <bool THUMB> void run_straight(std::uint64_t end, std::uint64_t call_return);
    // Runs the instructions that follow one another on the page from `pc`, up to (not
    // including) `stop`, until one raises a flag or goes elsewhere; returns the last one
    // run and sets `pc` to where execution goes on.
    template <bool THUMB> arm::Decoded* run_sequence(std::uint32_t& pc, std::uint32_t stop);
    void step(std::uint32_t pc);
    bool switch_code_page(std::uint32_t pc, bool thumb);
    // Runs a decoded instruction at `pc` (its handler tests the condition); when it raised
    // JUMPED, next_pc says where execution goes on.
    template <bool THUMB> void execute(const arm::Decoded& decoded, std::uint32_t pc);
    // No memory at `pc`: the fetch aborts.
    void fetch_abort(std::uint32_t pc);
    // Deals with the flags an instruction raised; true when the run ends with `stop`.
    bool handle_flags(CpuStop& stop, Cycles& deadline);
    // Idle skipping's side of the core (SkippedCore).
    arm::Registers& registers() override { return core_.regs; }
    void store_word(std::uint32_t address, std::uint32_t value) override
    {
        core_.memory.write<4>(address, value);
    }
    const InstructionTiming& timing() const override
    {
        return cycle_costs_ ? static_cast<const InstructionTiming&>(pass_timing_) : timing_;
    }
    void observe_accesses(AccessObserver* observer) override { core_.memory.set_observer(observer); }
    // A taken branch backwards (last_) to the head at PC.
    void at_loop_head();
    // A pass let go by runs compiled, if its loop compiles, from its head at `pc`, with as
    // many passes after it as the back-off lets go by.
    void run_compiled(arm::Decoded& branch, std::uint32_t& pc, std::uint64_t end, std::uint64_t call_return);
    void advance(std::uint64_t instructions);
    // After a load: nothing decoded, skipped or compiled is kept, nor a pass being timed.
    void forget_derived_state();
    arm::CycleShape shape_at(std::uint32_t pc, bool thumb) const;
    // Under cycle timing: what the instruction at `pc` is about to take, and its cycles
    // once it ran (it may have gone on elsewhere).
    arm::CycleCount count_cycles(std::uint32_t pc, bool thumb) const;
    Cycles cycles_taken(const arm::CycleCount& count, std::uint32_t pc, bool thumb);
    // Before the next instruction: a reason to stop for the debugger, if any.
    std::optional<CpuStop> debug_stop(bool stepped);

    Scheduler& scheduler_;
    arm::Core core_;
    InstructionClock clock_;
    const AccessCosts* cycle_costs_ = nullptr; // cycle timing: the memory's access costs
    Cycles owed_ = 0; // cycles of an exception entry, taken with the next instruction
    bool step_timing_ = false;
    bool timed_ = false; // run_timed is under way
    // run_timed's: the cycles run since the clock was last advanced, the cycles from then
    // to the deadline, and the access costs' version the kept costs are for.
    std::int64_t pending_ = 0, room_ = 0;
    std::uint32_t costs_version_ = 0;
    // Under cycle timing: every instruction's cycles, and where in them the pass from the
    // last loop head (pass_head_) and the watched pass began, so that skipped passes cost
    // what the pass that just ran cost. The loop heads inside a watched pass (calls, inner
    // loops) leave its start alone.
    CycleLog cycle_log_;
    LoggedPassTiming pass_timing_;
    static constexpr std::uint32_t NO_HEAD = 0xffffffff;
    std::uint32_t pass_head_ = NO_HEAD;
    std::uint64_t pass_start_ = LoggedPassTiming::NO_PASS, watch_start_ = LoggedPassTiming::NO_PASS;
    void forget_pass() { pass_start_ = watch_start_ = LoggedPassTiming::NO_PASS; }
    // The log's entry at which the pass that has come back to `head` began.
    std::uint64_t pass_start_at(std::uint32_t head) const
    {
        if (skipping_.watching_from(head))
            return watch_start_;
        return head == pass_head_ ? pass_start_ : LoggedPassTiming::NO_PASS;
    }
    ClockTiming timing_ { clock_ }; // the clock as idle skipping reads it
    std::uint64_t instructions_ = 0;
    std::uint64_t synced_ = 0; // instructions the scheduler's clock has been advanced by
    // The straight run under way: its first instruction's address, and log2 of the
    // instruction size (0: no run).
    std::uint32_t run_start_ = 0;
    unsigned run_shift_ = 0;
    Cycles limit_ = 0;
    Cycles deadline_ = 0; // the fast run's: the earlier of the limit and the next event
    std::uint64_t call_return_ = NO_CALL_RETURN;
    std::uint64_t instruction_limit_ = NO_INSTRUCTION_LIMIT;
    std::uint64_t unknown_version_ = 0;
    std::string error_;

    // The page of decoded code the last instruction came from: its address, with bit 0 set
    // for Thumb code (no page yet: all ones).
    static constexpr std::uint32_t NO_PAGE = 0xffffffff;
    std::uint32_t code_key_ = NO_PAGE;
    arm::Decoded* code_ = nullptr;
    // The pages last run from, by page number. A page's entries stay where they are, and
    // memory is never unmapped, so an entry here never goes stale.
    struct RecentPage {
        std::uint32_t key = NO_PAGE;
        arm::Decoded* page = nullptr;
        arm::InstructionCost* costs = nullptr; // under cycle timing
    };
    arm::InstructionCost* code_costs_ = nullptr;
    static constexpr std::size_t RECENT_PAGES = 8;
    RecentPage recent_pages_[RECENT_PAGES];
    arm::Decoded* last_ = nullptr; // the last instruction's entry

    SkipOrder skipping_;
    arm::CompiledLoops compiled_;

    bool single_step_ = false;
    std::optional<std::uint32_t> skip_breakpoint_;
    FlowObserver* observer_ = nullptr;
};

} // namespace board
