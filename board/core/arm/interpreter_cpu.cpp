#include "interpreter_cpu.h"

#include <algorithm>

namespace board {

using arm::Core;
using arm::Decoded;
using arm::Memory;

InterpreterCpu::InterpreterCpu(Scheduler& scheduler, Bus& bus, const AccessCosts* cycle_costs)
    : scheduler_(scheduler)
    , core_(bus)
    , cycle_costs_(cycle_costs)
    , skipping_(*this, *this, bus, scheduler)
{
    core_.loop_branches = true;
}

bool InterpreterCpu::write_memory(std::uint32_t address, const void* data, std::size_t size)
{
    return core_.memory.write_block(address, data, size);
}

bool InterpreterCpu::read_memory(std::uint32_t address, void* data, std::size_t size) const
{
    return core_.memory.read_block(address, data, size);
}

bool InterpreterCpu::is_ram(std::uint32_t address, std::size_t size) const
{
    return core_.memory.is_ram(address, size);
}

std::uint64_t InterpreterCpu::written_version(std::uint32_t address, std::uint32_t size)
{
    std::uint64_t sum = 0;
    if (!core_.memory.written_sum(address, size, sum))
        return ++unknown_version_ | (1ull << 63);
    return sum;
}

// Between runs: the instruction that raised a pending exception is done with, and the
// straight run's count is in instructions_.
void InterpreterCpu::save_state(StateWriter& out) const
{
    out.section("core");
    core_.regs.save_state(out);
    out.u32(core_.pc);
    out.u32(core_.next_pc);
    out.boolean(core_.irq_line);
    out.boolean(core_.fiq_line);
    out.boolean(core_.pending.has_value());
    if (core_.pending) {
        const PendingException& pending = *core_.pending;
        out.u8(static_cast<std::uint8_t>(pending.kind));
        out.u32(pending.link);
        out.boolean(pending.access.has_value());
        if (pending.access) {
            out.u32(pending.access->address);
            out.u32(pending.access->width);
            out.boolean(pending.access->write);
            out.boolean(pending.access->fetch);
        }
    }
    out.u64(executed());
    out.u32(clock_.remainder());
    out.u64(owed_);
    out.u64(unknown_version_);
    core_.memory.save_state(out);
}

void InterpreterCpu::load_state(StateReader& in)
{
    in.section("core");
    core_.regs.load_state(in);
    core_.pc = in.u32();
    core_.next_pc = in.u32();
    core_.irq_line = in.boolean();
    core_.fiq_line = in.boolean();
    core_.pending.reset();
    if (in.boolean()) {
        PendingException pending {};
        const std::uint8_t kind = in.u8();
        if (kind > static_cast<std::uint8_t>(ExceptionKind::FIQ))
            throw StateError("corrupt state: exception kind " + std::to_string(kind));
        pending.kind = static_cast<ExceptionKind>(kind);
        pending.link = in.u32();
        if (in.boolean()) {
            FaultAccess access {};
            access.address = in.u32();
            access.width = in.u32();
            access.write = in.boolean();
            access.fetch = in.boolean();
            pending.access = access;
        }
        core_.pending = pending;
    }
    instructions_ = in.u64();
    if (!clock_.set_remainder(in.u32()))
        throw StateError("corrupt state: the instruction clock's fraction is not below one cycle");
    owed_ = in.u64();
    unknown_version_ = in.u64();
    core_.memory.load_state(in);
    forget_derived_state();
}

void InterpreterCpu::forget_derived_state()
{
    core_.flags = core_.interrupt_deliverable() ? Core::CPSR_WRITTEN : 0;
    core_.watch_hit.reset();
    skipping_.forget();
    compiled_.forget();
    forget_pass();
    pass_timing_.select(cycle_log_, LoggedPassTiming::NO_PASS);
    pass_head_ = NO_HEAD;
    code_key_ = NO_PAGE;
    code_ = nullptr;
    last_ = nullptr;
    run_shift_ = 0;
    synced_ = instructions_;
}

void InterpreterCpu::set_cpsr(std::uint32_t value)
{
    core_.set_cpsr(value);
}

void InterpreterCpu::set_idle_skip(bool on)
{
    core_.loop_branches = on;
    if (!on)
        skipping_.abandon();
}

void InterpreterCpu::set_call_return(std::optional<std::uint32_t> address)
{
    call_return_ = address ? *address : NO_CALL_RETURN;
}

void InterpreterCpu::set_interrupt_lines(bool irq, bool fiq)
{
    core_.irq_line = irq;
    core_.fiq_line = fiq;
    if (core_.interrupt_deliverable())
        core_.flags |= Core::CPSR_WRITTEN;
}

void InterpreterCpu::enter_exception(ExceptionKind kind, std::uint32_t vector, std::uint32_t link)
{
    const std::uint32_t old = core_.regs.cpsr;
    core_.regs.set_cpsr(exception_effect(kind, link, old).cpsr);
    core_.regs.set_spsr(old);
    core_.regs.r[14] = link;
    core_.regs.r[15] = vector;
    if (cycle_costs_) {
        // SWI and undefined instructions take their entry's cycles themselves.
        if (kind != ExceptionKind::SOFTWARE_INTERRUPT && kind != ExceptionKind::UNDEFINED)
            owed_ += arm::cycles_of(arm::exception_entry_cycles(), vector, 4, vector, 4, *cycle_costs_);
        // The handler's instructions are no part of a loop's pass.
        forget_pass();
        pass_head_ = NO_HEAD;
    }
}

void InterpreterCpu::enter_pending_exception()
{
    if (core_.pending) {
        enter_exception(core_.pending->kind, core_.pending->vector(), core_.pending->link);
        core_.pending.reset();
    }
}

CpuStop InterpreterCpu::run(Cycles limit)
{
    limit_ = limit;
    core_.flags &= ~(Core::STOP | Core::EXCEPTION);
    core_.pending.reset();
    if (instructions_ >= instruction_limit_)
        return CpuStop::LIMIT;
    if (core_.interrupt_deliverable())
        return CpuStop::STOP_REQUESTED;
    CpuStop stop = run_loop();
    // A pass cut short by the end of the run is not watched on.
    skipping_.abandon();
    return stop;
}

template <bool THUMB>
__attribute__((always_inline)) inline void InterpreterCpu::execute(const Decoded& decoded, std::uint32_t pc)
{
    constexpr std::uint32_t SIZE = THUMB ? 2 : 4;
    core_.pc = pc;
    core_.regs.r[15] = pc + 2 * SIZE;
    decoded.handler(core_, decoded.op);
}

void InterpreterCpu::fetch_abort(std::uint32_t pc)
{
    last_ = nullptr;
    core_.pc = pc;
    core_.memory.report_fetch(pc, core_.regs.thumb() ? 2 : 4);
    core_.prefetch_abort();
}

// Runs the instruction at `pc` and takes its time.
__attribute__((always_inline)) inline void InterpreterCpu::step(std::uint32_t pc)
{
    const bool thumb = core_.regs.thumb();
    if (((pc & ~(Memory::PAGE_BYTES - 1)) | (thumb ? 1u : 0u)) != code_key_ && !switch_code_page(pc, thumb))
        return fetch_abort(pc);
    Decoded& decoded = code_[(pc & (Memory::PAGE_BYTES - 1)) >> (thumb ? 1 : 2)];
    last_ = &decoded;
    arm::CycleCount count;
    if (cycle_costs_)
        count = count_cycles(pc, thumb);
    core_.next_pc = pc + (thumb ? 2 : 4);
    if (thumb)
        execute<true>(decoded, pc);
    else
        execute<false>(decoded, pc);
    core_.flags &= ~Core::JUMPED;
    core_.regs.r[15] = core_.next_pc; // an exception puts it back (handle_flags)
    ++instructions_;
    scheduler_.advance_by(cycle_costs_ ? cycles_taken(count, pc, thumb) : clock_.advance_one());
}

arm::CycleShape InterpreterCpu::shape_at(std::uint32_t pc, bool thumb) const
{
    const std::uint32_t word = core_.memory.fetch_raw(pc, thumb);
    return thumb ? arm::thumb_shape(word, pc) : arm::arm_shape(word, pc);
}

arm::CycleCount InterpreterCpu::count_cycles(std::uint32_t pc, bool thumb) const
{
    return arm::evaluate(shape_at(pc, thumb), core_.regs.r, core_.regs.cpsr);
}

Cycles InterpreterCpu::cycles_taken(const arm::CycleCount& count, std::uint32_t pc, bool thumb)
{
    // An exception the instruction raised (SWI, undefined) refills at its vector, in ARM state.
    const bool entry = core_.pending.has_value();
    const std::uint32_t target = entry ? core_.pending->vector() : core_.next_pc;
    const Cycles cycles = arm::cycles_of(count, pc, thumb ? 2 : 4, target,
                              !entry && core_.regs.thumb() ? 2 : 4, *cycle_costs_)
        + owed_;
    owed_ = 0;
    cycle_log_.add(cycles);
    return cycles;
}

CpuStop InterpreterCpu::run_loop()
{
    Cycles deadline = std::min(limit_, scheduler_.next_time());
    // Breakpoints and watches change only between runs.
    core_.watches = debug_points().has_watches() ? &debug_points() : nullptr;
    const bool debugging = single_step_ || observer_ || core_.watches || debug_points().has_breakpoints();
    if (!debugging && !cycle_costs_)
        return run_fast(deadline);
    // The timed fast path stops at a time, not at an instruction count: a run to a count
    // (reverse execution) is stepped.
    if (!debugging && !step_timing_ && !cycle_costs_->history_dependent()
        && instruction_limit_ == NO_INSTRUCTION_LIMIT)
        return run_timed(deadline);
    return run_stepped(deadline, debugging);
}

CpuStop InterpreterCpu::run_stepped(Cycles deadline, bool debugging)
{
    // Stepping and watches see every pass of a loop: none is skipped. Breakpoints leave
    // the loops confined to code without one to be skipped (at_loop_head).
    const bool loop_branches = core_.loop_branches;
    core_.loop_branches = loop_branches && !single_step_ && !core_.watches;
    bool stepped = false;
    CpuStop stop = CpuStop::LIMIT;
    for (;;) {
        // Between instructions: the previous one is done and counted.
        if (core_.flags && handle_flags(stop, deadline))
            break;
        const std::uint32_t pc = core_.regs.r[15];
        if (debugging) {
            if (auto debug = debug_stop(stepped)) {
                stop = *debug;
                break;
            }
        }
        if (pc == call_return_) {
            stop = CpuStop::CALL_RETURNED;
            break;
        }
        if (scheduler_.now() >= deadline || instructions_ >= instruction_limit_) {
            stop = CpuStop::LIMIT;
            break;
        }
        if (debugging) {
            if (debug_points().breakpoint_at(pc) && skip_breakpoint_ != pc) {
                stop = CpuStop::BREAKPOINT;
                break;
            }
            skip_breakpoint_.reset();
            if (observer_)
                observer_->instruction(pc);
            stepped = true;
        }
        step(pc);
    }
    core_.loop_branches = loop_branches;
    return stop;
}

CpuStop InterpreterCpu::run_timed(Cycles deadline)
{
    core_.memory.set_clock_sync(this);
    timed_ = true;
    pending_ = 0;
    deadline_ = deadline;
    const std::uint64_t call_return = call_return_;
    CpuStop stop = CpuStop::LIMIT;
    for (;;) {
        if (core_.flags) {
            sync_clock();
            if (handle_flags(stop, deadline_))
                break;
        }
        if (cycle_costs_->history_dependent()) {
            sync_clock();
            timed_ = false;
            core_.memory.set_clock_sync(nullptr);
            return run_stepped(deadline_, false);
        }
        const std::uint32_t pc = core_.regs.r[15];
        if (pc == call_return) {
            stop = CpuStop::CALL_RETURNED;
            break;
        }
        const Cycles now = scheduler_.now() + static_cast<Cycles>(pending_);
        if (now >= deadline_) {
            stop = CpuStop::LIMIT;
            break;
        }
        if (owed_) {
            // An exception's entry cycles go with the next instruction, stepped.
            sync_clock();
            step(pc);
            continue;
        }
        if (cycle_costs_->version() != costs_version_) {
            costs_version_ = cycle_costs_->version();
            compiled_.forget(); // their costs are worked out for the old version
        }
        // A deadline beyond any run (NEVER) is held far off without overflowing.
        constexpr Cycles FAR = Cycles { 1 } << 62;
        room_ = static_cast<std::int64_t>(std::min(deadline_ - now, FAR)) + pending_;
        if (core_.regs.thumb())
            run_timed_straight<true>(call_return);
        else
            run_timed_straight<false>(call_return);
    }
    sync_clock();
    timed_ = false;
    core_.memory.set_clock_sync(nullptr);
    return stop;
}

template <bool THUMB> void InterpreterCpu::run_timed_straight(std::uint64_t call_return)
{
    std::uint32_t pc = core_.regs.r[15];
    Decoded* decoded = nullptr;
    for (;;) {
        const std::uint32_t page = pc & ~(Memory::PAGE_BYTES - 1);
        if ((page | THUMB) != code_key_ && !switch_code_page(pc, THUMB))
            return fetch_abort(pc);
        // The sequence stops at the page's end or at the call's return.
        std::uint32_t stop = page + Memory::PAGE_BYTES;
        if (call_return > pc && call_return < stop)
            stop = static_cast<std::uint32_t>(call_return);
        decoded = run_timed_sequence<THUMB>(pc, stop);
        if (core_.flags) {
            if (core_.flags != Core::LOOP_BRANCH || !skipping_.lets_pass_go(decoded->loop))
                break;
            core_.flags = 0;
            note_loop_head(pc);
            if constexpr (!THUMB) {
                if (!decoded->not_compiled)
                    run_timed_compiled(*decoded, pc, call_return);
            }
        }
        if (pc == call_return || pending_ >= room_)
            break;
    }
    core_.regs.r[15] = pc; // an exception puts it back (handle_flags)
    last_ = decoded;
}

template <bool THUMB>
__attribute__((always_inline)) inline Decoded* InterpreterCpu::run_timed_sequence(
    std::uint32_t& pc, std::uint32_t stop)
{
    constexpr std::uint32_t SIZE = THUMB ? 2 : 4;
    constexpr unsigned SHIFT = THUMB ? 1 : 2;
    const std::uint32_t start = pc;
    run_start_ = start;
    run_shift_ = SHIFT;
    const std::uint32_t first = (pc & (Memory::PAGE_BYTES - 1)) >> SHIFT;
    Decoded* entry = &code_[first];
    arm::InstructionCost* cost = &code_costs_[first];
    std::uint32_t at = pc;
    for (;;) {
        if (pending_ >= room_) {
            // The deadline: this instruction would start at or after it.
            pc = at;
            instructions_ += (at - start) >> SHIFT;
            break;
        }
        bool passes = false;
        std::uint32_t data_address = 0;
        Cycles cycles = cycles_before(*cost, at, THUMB, passes, data_address);
        execute<THUMB>(*entry, at);
        if (passes && (cost->dynamic & arm::InstructionCost::REFILL))
            cycles += refill_after(at + SIZE);
        pending_ += static_cast<std::int64_t>(cycles);
        cycle_log_.add(cycles);
        if (core_.flags) {
            if ((core_.flags & Memory::DEVICE_ACCESSED) && cycle_costs_->version() != costs_version_) {
                const Cycles now_priced = repriced(at, THUMB, passes, data_address);
                pending_ += static_cast<std::int64_t>(now_priced) - static_cast<std::int64_t>(cycles);
                cycle_log_.replace_last(now_priced);
            }
            if (core_.flags & Core::JUMPED) {
                pc = core_.next_pc;
                core_.flags &= ~Core::JUMPED;
            } else {
                pc = at + SIZE;
            }
            instructions_ += ((at - start) >> SHIFT) + 1;
            break;
        }
        at += SIZE;
        if (at == stop) {
            pc = at;
            instructions_ += (at - start) >> SHIFT;
            break;
        }
        ++entry;
        ++cost;
    }
    run_shift_ = 0;
    return entry;
}

__attribute__((always_inline)) inline Cycles InterpreterCpu::cycles_before(
    arm::InstructionCost& cost, std::uint32_t pc, bool thumb, bool& passes, std::uint32_t& data_address)
{
    if (cost.version != costs_version_)
        cost = arm::price(shape_at(pc, thumb), pc, thumb ? 2 : 4, *cycle_costs_);
    passes = arm::condition_passes_fast(cost.cond, core_.regs.cpsr);
    return passes ? arm::passed_cycles(cost, core_.regs.r, *cycle_costs_, data_address) : cost.failed;
}

Cycles InterpreterCpu::refill_after(std::uint32_t fallthrough)
{
    // An exception the instruction raised refills at its vector, in ARM state.
    if (core_.pending)
        return arm::refill_cycles(core_.pending->vector(), 4, *cycle_costs_);
    const std::uint32_t target = core_.flags & Core::JUMPED ? core_.next_pc : fallthrough;
    return arm::refill_cycles(target, core_.regs.thumb() ? 2 : 4, *cycle_costs_);
}

Cycles InterpreterCpu::repriced(std::uint32_t pc, bool thumb, bool passes, std::uint32_t data_address)
{
    arm::CycleCount count;
    count.code_s = 1;
    if (passes) {
        const arm::CycleShape shape = shape_at(pc, thumb);
        count = shape.passed;
        if (shape.base != arm::CycleShape::NO_REGISTER)
            count.data_address = data_address;
    }
    const bool entry = core_.pending.has_value();
    const std::uint32_t target = entry ? core_.pending->vector()
        : core_.flags & Core::JUMPED   ? core_.next_pc
                                       : pc + (thumb ? 2 : 4);
    return arm::cycles_of(
        count, pc, thumb ? 2 : 4, target, !entry && core_.regs.thumb() ? 2 : 4, *cycle_costs_);
}

CpuStop InterpreterCpu::run_fast(Cycles deadline)
{
    synced_ = instructions_;
    core_.memory.set_clock_sync(this);
    const std::uint64_t call_return = call_return_;
    deadline_ = deadline;
    std::uint64_t end = deadline_count(deadline_);
    CpuStop stop = CpuStop::LIMIT;
    for (;;) {
        if (core_.flags) {
            sync_clock();
            if (handle_flags(stop, deadline_))
                break;
            end = deadline_count(deadline_);
        }
        const std::uint32_t pc = core_.regs.r[15];
        if (pc == call_return) {
            stop = CpuStop::CALL_RETURNED;
            break;
        }
        if (instructions_ == end) {
            stop = CpuStop::LIMIT;
            break;
        }
        if (core_.regs.thumb())
            run_straight<true>(end, call_return);
        else
            run_straight<false>(end, call_return);
    }
    sync_clock();
    core_.memory.set_clock_sync(nullptr);
    return stop;
}

template <bool THUMB> void InterpreterCpu::run_straight(std::uint64_t end, std::uint64_t call_return)
{
    constexpr std::uint32_t SIZE = THUMB ? 2 : 4;
    std::uint32_t pc = core_.regs.r[15];
    Decoded* decoded = nullptr;
    for (;;) {
        const std::uint32_t page = pc & ~(Memory::PAGE_BYTES - 1);
        if ((page | THUMB) != code_key_ && !switch_code_page(pc, THUMB))
            return fetch_abort(pc);
        // The sequence stops at the page's end, at the deadline's instruction or at the
        // call's return, whichever comes first.
        std::uint32_t stop = page + Memory::PAGE_BYTES;
        const std::uint64_t left = end - instructions_;
        if (left < (stop - pc) / SIZE)
            stop = pc + static_cast<std::uint32_t>(left) * SIZE;
        if (call_return > pc && call_return < stop)
            stop = static_cast<std::uint32_t>(call_return);
        decoded = run_sequence<THUMB>(pc, stop);
        if (core_.flags) {
            if (core_.flags != Core::LOOP_BRANCH || !skipping_.lets_pass_go(decoded->loop))
                break;
            core_.flags = 0;
            if constexpr (!THUMB) {
                if (!decoded->not_compiled)
                    run_compiled(*decoded, pc, end, call_return);
            }
        }
        if (pc == call_return || instructions_ == end)
            break;
    }
    core_.regs.r[15] = pc; // an exception puts it back (handle_flags)
    last_ = decoded;
}

template <bool THUMB>
__attribute__((always_inline)) inline Decoded* InterpreterCpu::run_sequence(
    std::uint32_t& pc, std::uint32_t stop)
{
    constexpr std::uint32_t SIZE = THUMB ? 2 : 4;
    constexpr unsigned SHIFT = THUMB ? 1 : 2;
    const std::uint32_t start = pc;
    run_start_ = start;
    run_shift_ = SHIFT;
    Decoded* entry = &code_[(pc & (Memory::PAGE_BYTES - 1)) >> SHIFT];
    std::uint32_t at = pc;
    for (;;) {
        execute<THUMB>(*entry, at);
        if (core_.flags) {
            if (core_.flags & Core::JUMPED) {
                pc = core_.next_pc;
                core_.flags &= ~Core::JUMPED;
            } else {
                pc = at + SIZE;
            }
            instructions_ += ((at - start) >> SHIFT) + 1;
            break;
        }
        at += SIZE;
        if (at == stop) {
            pc = at;
            instructions_ += (at - start) >> SHIFT;
            break;
        }
        ++entry;
    }
    run_shift_ = 0;
    return entry;
}

void InterpreterCpu::sync_clock()
{
    if (timed_) {
        scheduler_.advance_by(static_cast<Cycles>(pending_));
        room_ -= pending_;
        pending_ = 0;
        return;
    }
    const std::uint64_t executed_now = executed();
    if (executed_now != synced_) {
        scheduler_.advance_by(clock_.advance(executed_now - synced_));
        synced_ = executed_now;
    }
}

std::uint64_t InterpreterCpu::deadline_count(Cycles deadline) const
{
    const Cycles now = scheduler_.now();
    const std::uint64_t count
        = instructions_ + (now >= deadline ? 0 : clock_.first_starting_after(deadline - now));
    return std::min(count, instruction_limit_);
}

Cycles InterpreterCpu::skip_deadline(Cycles deadline) const
{
    if (instruction_limit_ == NO_INSTRUCTION_LIMIT)
        return deadline;
    const std::uint64_t left = instruction_limit_ > instructions_ ? instruction_limit_ - instructions_ : 0;
    return std::min(deadline, scheduler_.now() + timing().time_until(left));
}

std::optional<CpuStop> InterpreterCpu::debug_stop(bool stepped)
{
    if (single_step_ && stepped)
        return CpuStop::STEPPED;
    if (core_.watch_hit)
        return CpuStop::WATCHPOINT;
    return std::nullopt;
}

std::optional<WatchHit> InterpreterCpu::take_watch_hit()
{
    auto hit = core_.watch_hit;
    core_.watch_hit.reset();
    return hit;
}

bool InterpreterCpu::handle_flags(CpuStop& stop, Cycles& deadline)
{
    const std::uint32_t flags = core_.flags;
    core_.flags = 0;
    if (flags & Memory::CODE_WRITTEN) {
        skipping_.forget();
        compiled_.forget();
    }
    if (flags & Core::EXCEPTION) {
        // The instruction that raised it did not complete: PC stays on it.
        core_.regs.r[15] = core_.pc;
        stop = CpuStop::EXCEPTION;
        return true;
    }
    if (flags & Core::STOP) {
        stop = CpuStop::STOP_REQUESTED;
        return true;
    }
    if ((flags & Core::CPSR_WRITTEN) && core_.interrupt_deliverable()) {
        stop = CpuStop::STOP_REQUESTED;
        return true;
    }
    if (flags & Memory::DEVICE_ACCESSED)
        deadline = std::min(limit_, scheduler_.next_time());
    if ((flags & Core::LOOP_BRANCH) && last_)
        at_loop_head();
    return false;
}

void InterpreterCpu::run_compiled(
    Decoded& branch, std::uint32_t& pc, std::uint64_t end, std::uint64_t call_return)
{
    // A call's return inside the loop stops the run there: the loop runs as it is.
    const std::uint32_t from = core_.loop_branch_from;
    if (call_return >= pc && call_return <= from)
        return;
    const arm::CompiledLoop* loop = compiled_.find(branch, pc, from, core_.memory);
    if (!loop)
        return;
    // As many passes as the back-off lets go by unwatched (this one among them).
    LoopNotes& notes = branch.loop;
    const std::uint64_t length = loop->instructions();
    const std::uint64_t most = std::min<std::uint64_t>(end - instructions_, (notes.wait + 1ull) * length);
    const std::uint64_t ran = loop->run(core_, most, pc);
    instructions_ += ran;
    const std::uint64_t more_passes = ran / length == 0 ? 0 : (ran - 1) / length;
    notes.wait = static_cast<std::uint8_t>(notes.wait - std::min<std::uint64_t>(notes.wait, more_passes));
}

void InterpreterCpu::run_timed_compiled(Decoded& branch, std::uint32_t& pc, std::uint64_t call_return)
{
    const std::uint32_t head = pc, from = core_.loop_branch_from;
    if (call_return >= pc && call_return <= from)
        return;
    const arm::CompiledLoop* loop = compiled_.find(branch, pc, from, core_.memory, cycle_costs_);
    if (!loop)
        return;
    LoopNotes& notes = branch.loop;
    const std::uint64_t length = loop->instructions();
    const std::uint64_t ran
        = loop->run_timed(core_, *cycle_costs_, (notes.wait + 1ull) * length, room_, pending_, pc);
    instructions_ += ran;
    const std::uint64_t more_passes = ran / length == 0 ? 0 : (ran - 1) / length;
    notes.wait = static_cast<std::uint8_t>(notes.wait - std::min<std::uint64_t>(notes.wait, more_passes));
    // The compiled passes keep no cycle log: a pass is timed again from the head.
    if (pc == head)
        note_loop_head(head);
    else
        pass_start_ = LoggedPassTiming::NO_PASS;
}

// A taken branch backwards: idle skipping tries its ways in their order (skip_order.h).
void InterpreterCpu::at_loop_head()
{
    const std::uint32_t head = core_.regs.r[15];
    const Cycles deadline = skip_deadline(std::min(limit_, scheduler_.next_time()));
    // Under cycle timing the instructions since the last loop head are a pass of this loop
    // only when that head was this one, or when the pass watched from it has come back;
    // with the cache or write buffer on, only when they also left the cache's state as
    // the pass before them did.
    const bool cache_moved = cycle_costs_ && cycle_costs_->history_dependent()
        && !cycle_costs_->cache()->unchanged_since_last_look();
    if (cycle_costs_)
        pass_timing_.select(cycle_log_, cache_moved ? LoggedPassTiming::NO_PASS : pass_start_at(head));
    const std::uint32_t from = core_.loop_branch_from;
    std::uint64_t skipped = 0;
    if (!debug_points().has_breakpoints())
        skipped = skipping_.at_loop_head(last_->loop, head, from, deadline);
    else if (!debug_points().breakpoint_between(std::min(head, from), std::max(head, from)))
        skipped = skipping_.closed_form_at_loop_head(last_->loop, head, from, deadline);
    if (skipped)
        advance(skipped);
    if (cycle_costs_) {
        pass_head_ = head;
        pass_start_ = cycle_log_.count();
        if (skipping_.watching_from(head))
            watch_start_ = pass_start_;
    }
}

bool InterpreterCpu::switch_code_page(std::uint32_t pc, bool thumb)
{
    const std::uint32_t key = (pc & ~(Memory::PAGE_BYTES - 1)) | (thumb ? 1u : 0u);
    RecentPage& recent = recent_pages_[(key >> Memory::PAGE_BITS) % RECENT_PAGES];
    if (recent.key != key) {
        Decoded* page = core_.memory.code_page(pc, thumb);
        if (!page)
            return false;
        recent = { key, page, cycle_costs_ ? core_.memory.cost_page(pc, thumb) : nullptr };
    }
    code_key_ = key;
    code_ = recent.page;
    code_costs_ = recent.costs;
    return true;
}

void InterpreterCpu::advance(std::uint64_t instructions)
{
    instructions_ += instructions;
    synced_ += instructions;
    scheduler_.advance_to(scheduler_.now()
        + (cycle_costs_ ? pass_timing_.time_until(instructions) : clock_.advance(instructions)));
}

} // namespace board
