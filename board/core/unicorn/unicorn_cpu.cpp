#include "unicorn_cpu.h"

#include "unicorn_library.h"

#include <algorithm>
#include <stdexcept>

#include "board/core/registers.h"

namespace board {

namespace {

constexpr int REGS[16] = {
    UC_ARM_REG_R0,
    UC_ARM_REG_R1,
    UC_ARM_REG_R2,
    UC_ARM_REG_R3,
    UC_ARM_REG_R4,
    UC_ARM_REG_R5,
    UC_ARM_REG_R6,
    UC_ARM_REG_R7,
    UC_ARM_REG_R8,
    UC_ARM_REG_R9,
    UC_ARM_REG_R10,
    UC_ARM_REG_R11,
    UC_ARM_REG_R12,
    UC_ARM_REG_SP,
    UC_ARM_REG_LR,
    UC_ARM_REG_PC,
};
using arm::FLAG_T;

void check(uc_err err, const char* what)
{
    if (err != UC_ERR_OK) {
        throw std::runtime_error(std::string(what) + ": " + unicorn().strerror(err));
    }
}

} // namespace

UnicornCpu::UnicornCpu(Scheduler& scheduler, Bus& bus, bool exact_timing)
    : scheduler_(scheduler)
    , bus_(bus)
    , exact_(exact_timing)
    , polling_(*this, bus)
{
    check(unicorn().open(UC_ARCH_ARM, UC_MODE_ARM, &uc_), "uc_open");
    check(unicorn().ctl(uc_, UC_CTL_WRITE(UC_CTL_CPU_MODEL, 1), UC_CPU_ARM_TI925T), "set CPU model");
    uc_hook hook;
    check(unicorn().hook_add(
              uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&UnicornCpu::on_block), this, 1, 0),
        "block hook");
    if (exact_) {
        check(unicorn().hook_add(
                  uc_, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(&UnicornCpu::on_code), this, 1, 0),
            "code hook");
    }
    check(unicorn().hook_add(
              uc_, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(&UnicornCpu::on_interrupt), this, 1, 0),
        "interrupt hook");
    check(unicorn().hook_add(
              uc_, &hook, UC_HOOK_INSN_INVALID, reinterpret_cast<void*>(&UnicornCpu::on_invalid), this, 1, 0),
        "invalid-instruction hook");
    check(unicorn().hook_add(uc_, &hook, UC_HOOK_MEM_UNMAPPED,
              reinterpret_cast<void*>(&UnicornCpu::on_unmapped), this, 1, 0),
        "unmapped-access hook");
}

UnicornCpu::~UnicornCpu()
{
    if (uc_) {
        unicorn().close(uc_);
    }
}

void UnicornCpu::map_ram(std::uint32_t base, std::uint32_t size)
{
    check(unicorn().mem_map(uc_, base, size, UC_PROT_ALL), "map memory");
    regions_.push_back({ base, size, false });
}

// Read-only memory (the flash bank): a plain store leaves it unchanged and goes to the bus,
// which reports it; the loader's and a debugger's writes still change it.
void UnicornCpu::map_rom(std::uint32_t base, std::uint32_t size)
{
    check(unicorn().mem_map(uc_, base, size, UC_PROT_READ | UC_PROT_EXEC), "map memory");
    regions_.push_back({ base, size, false });
    uc_hook hook;
    check(unicorn().hook_add(uc_, &hook, UC_HOOK_MEM_WRITE_PROT,
              reinterpret_cast<void*>(&UnicornCpu::on_write_protected), this, base, base + size - 1),
        "read-only memory hook");
}

void UnicornCpu::map_mmio(std::uint32_t base, std::uint32_t size)
{
    mmio_contexts_.push_back(std::make_unique<std::pair<UnicornCpu*, std::uint32_t>>(this, base));
    void* context = mmio_contexts_.back().get();
    check(unicorn().mmio_map(
              uc_, base, size, &UnicornCpu::on_mmio_read, context, &UnicornCpu::on_mmio_write, context),
        "map devices");
    regions_.push_back({ base, size, true });
}

bool UnicornCpu::is_ram(std::uint32_t address, std::size_t size) const
{
    for (const Region& r : regions_) {
        if (!r.mmio && address >= r.base && address - r.base + size <= r.size) {
            return true;
        }
    }
    return false;
}

// Unicorn keeps the code it translated even when its memory is written from outside:
// dropping the translations of the range (and the polling loops found) makes written code
// take effect.
bool UnicornCpu::write_memory(std::uint32_t address, const void* data, std::size_t size)
{
    if (!is_ram(address, size) || unicorn().mem_write(uc_, address, data, size) != UC_ERR_OK)
        return false;
    polling_.forget();
    return unicorn().ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_REMOVE_CACHE, 2), std::uint64_t(address),
               std::uint64_t(address + size))
        == UC_ERR_OK;
}

bool UnicornCpu::read_memory(std::uint32_t address, void* data, std::size_t size) const
{
    return is_ram(address, size) && unicorn().mem_read(uc_, address, data, size) == UC_ERR_OK;
}

std::uint32_t UnicornCpu::reg(int n) const
{
    std::uint32_t value = 0;
    unicorn().reg_read(uc_, REGS[n], &value);
    return value;
}

// Unicorn takes bit 0 of a PC write as the state: keep the one CPSR has.
void UnicornCpu::set_reg(int n, std::uint32_t value)
{
    if (n == 15 && (cpsr() & FLAG_T))
        value |= 1;
    unicorn().reg_write(uc_, REGS[n], &value);
}

std::uint32_t UnicornCpu::instruction_bytes() const
{
    return (cpsr() & FLAG_T) ? 2u : 4u;
}

std::uint32_t UnicornCpu::cpsr() const
{
    std::uint32_t value = 0;
    unicorn().reg_read(uc_, UC_ARM_REG_CPSR, &value);
    return value;
}

std::uint32_t UnicornCpu::spsr() const
{
    const std::uint32_t mode = cpsr() & 0x1f;
    if (mode == USR || mode == SYS)
        return cpsr();
    std::uint32_t value = 0;
    unicorn().reg_read(uc_, UC_ARM_REG_SPSR, &value);
    return value;
}

void UnicornCpu::set_cpsr(std::uint32_t value)
{
    unicorn().reg_write(uc_, UC_ARM_REG_CPSR, &value);
}

void UnicornCpu::enter_exception(ExceptionKind kind, std::uint32_t vector, std::uint32_t link)
{
    std::uint32_t old = cpsr();
    // CPSR first: the mode switch banks SP and LR; then the new mode's SPSR.
    set_cpsr(exception_effect(kind, link, old).cpsr);
    unicorn().reg_write(uc_, UC_ARM_REG_SPSR, &old);
    set_reg(14, link);
    set_reg(15, vector);
}

void UnicornCpu::raise(ExceptionKind kind, std::uint32_t pc)
{
    pending_ = PendingException { kind, exception_link(kind, pc, (cpsr() & FLAG_T) != 0), std::nullopt };
}

std::optional<PendingException> UnicornCpu::pending_exception() const
{
    std::optional<PendingException> pending = pending_;
    if (pending)
        pending->access = fault_;
    return pending;
}

void UnicornCpu::enter_pending_exception()
{
    if (pending_) {
        enter_exception(pending_->kind, pending_->vector(), pending_->link);
        pending_.reset();
    }
}

CpuStop UnicornCpu::run(Cycles limit)
{
    limit_ = limit;
    stop_requested_ = false;
    stopped_in_hook_ = false;
    stop_reason_ = CpuStop::LIMIT;
    pending_.reset();
    last_block_ = 0xffffffff;
    stepped_ = false;
    fault_.reset();
    sync_watch_hook();
    std::uint32_t start = reg(15) | ((cpsr() & FLAG_T) ? 1u : 0u);
    uc_err err = unicorn().emu_start(uc_, start, 0xffffffffu, 0, 0);
    // A run that ended on its own (an exception, an error) ran its last block or
    // instruction, at least in part: count it. A run stopped in a hook resumes at the
    // instruction the hook saw, which Unicorn does not always leave in PC: a block reached
    // by a direct branch it chained to keeps the branch's address there.
    if (stopped_in_hook_)
        set_reg(15, stop_pc_ | ((cpsr() & FLAG_T) ? 1u : 0u));
    else
        commit_pending();
    pending_instructions_ = 0;
    if (err != UC_ERR_OK) {
        handle_run_error(err);
    }
    return stop_reason_;
}

void UnicornCpu::handle_run_error(uc_err err)
{
    std::uint32_t pc = reg(15);
    switch (err) {
    case UC_ERR_INSN_INVALID: raise(ExceptionKind::UNDEFINED, pc); break;
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_WRITE_PROT:
    case UC_ERR_READ_UNALIGNED:
    case UC_ERR_WRITE_UNALIGNED: raise(ExceptionKind::DATA_ABORT, pc); break;
    case UC_ERR_FETCH_UNMAPPED:
    case UC_ERR_FETCH_PROT:
    case UC_ERR_FETCH_UNALIGNED:
        raise(ExceptionKind::PREFETCH_ABORT, pc);
        if (!fault_)
            fault_ = FaultAccess { pc, instruction_bytes(), false, true };
        break;
    default:
        error_ = unicorn().strerror(err);
        stop_reason_ = CpuStop::ERROR;
        return;
    }
    stop_reason_ = CpuStop::EXCEPTION;
}

void UnicornCpu::on_block(uc_engine*, std::uint64_t address, std::uint32_t size, void* user)
{
    static_cast<UnicornCpu*>(user)->block(static_cast<std::uint32_t>(address), size);
}

void UnicornCpu::commit_pending()
{
    scheduler_.advance_to(scheduler_.now() + clock_.advance(pending_instructions_));
    instructions_ += pending_instructions_;
    pending_instructions_ = 0;
}

void UnicornCpu::stop_in_hook(std::uint32_t address, CpuStop reason)
{
    stop_pc_ = address;
    stop_reason_ = reason;
    stopped_in_hook_ = true;
    unicorn().emu_stop(uc_);
}

std::optional<CpuStop> UnicornCpu::debug_stop() const
{
    if (single_step_ && stepped_)
        return CpuStop::STEPPED;
    if (watch_hit_)
        return CpuStop::WATCHPOINT;
    return std::nullopt;
}

// The block or instruction before this hook is done: counts it, and says whether the run
// stops here first, for the debugger, a stop request (the core may have just gone idle)
// or an interrupt that the finished code made deliverable.
std::optional<CpuStop> UnicornCpu::finish_previous()
{
    const bool ran = pending_instructions_ > 0;
    commit_pending();
    if (auto stop = debug_stop())
        return stop;
    if (stop_requested_ || (ran && interrupt_deliverable()))
        return CpuStop::STOP_REQUESTED;
    return std::nullopt;
}

void UnicornCpu::block(std::uint32_t address, std::uint32_t size)
{
    // A block runs in one state (a change of state is a branch): its size over the size of
    // an instruction at its start is its count of instructions.
    block_instruction_bytes_ = instruction_bytes();
    if (stopped_in_hook_)
        return;
    if (auto stop = finish_previous())
        return stop_in_hook(address, *stop);
    if (call_return_ && address == *call_return_)
        return stop_in_hook(address, CpuStop::CALL_RETURNED);
    Cycles limit = std::min(limit_, scheduler_.next_time());
    if (scheduler_.now() >= limit)
        return stop_in_hook(address, CpuStop::LIMIT);
    if (idle_skip_ && !single_step_ && address == last_block_) {
        try_idle_skip(address, size, limit);
        if (scheduler_.now() >= limit)
            return stop_in_hook(address, CpuStop::LIMIT);
    }
    last_block_ = address;
    if (!exact_) {
        pending_instructions_ = size / block_instruction_bytes_;
    }
}

void UnicornCpu::on_code(uc_engine*, std::uint64_t address, std::uint32_t size, void* user)
{
    static_cast<UnicornCpu*>(user)->instruction(static_cast<std::uint32_t>(address), size);
}

// Exact timing: the instruction at `address` is about to run; the one before it is done.
// Unicorn runs the two halves of a Thumb BL as one instruction of four bytes: they count as
// the two they are.
void UnicornCpu::instruction(std::uint32_t address, std::uint32_t size)
{
    if (stopped_in_hook_)
        return;
    if (auto stop = finish_previous())
        return stop_in_hook(address, *stop);
    if (scheduler_.now() >= std::min(limit_, scheduler_.next_time()))
        return stop_in_hook(address, CpuStop::LIMIT);
    if (debug_points().breakpoint_at(address) && skip_breakpoint_ != address)
        return stop_in_hook(address, CpuStop::BREAKPOINT);
    skip_breakpoint_.reset();
    instruction_pc_ = address;
    if (observer_)
        observer_->instruction(address);
    pending_instructions_ = size / block_instruction_bytes_;
    stepped_ = true;
}

// RAM watches: one memory hook over everything while any watch is set (a hook costs
// every access a call, so none is kept otherwise).
void UnicornCpu::sync_watch_hook()
{
    bool wanted = debug_points().has_watches();
    if (wanted && !watch_hook_) {
        uc_hook hook;
        check(unicorn().hook_add(uc_, &hook, UC_HOOK_MEM_READ | UC_HOOK_MEM_WRITE,
                  reinterpret_cast<void*>(&UnicornCpu::on_memory), this, 1, 0),
            "watch hook");
        watch_hook_ = hook;
    } else if (!wanted && watch_hook_) {
        unicorn().hook_del(uc_, *watch_hook_);
        watch_hook_.reset();
    }
}

void UnicornCpu::on_memory(
    uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t value, void* user)
{
    auto* cpu = static_cast<UnicornCpu*>(user);
    auto at = static_cast<std::uint32_t>(address);
    if (cpu->watch_hit_ || !cpu->is_ram(at, static_cast<std::size_t>(size)))
        return;
    bool write = type == UC_MEM_WRITE;
    std::uint32_t seen = static_cast<std::uint32_t>(value);
    if (!write) {
        seen = 0;
        cpu->read_memory(at, &seen, static_cast<std::size_t>(size));
    }
    if (size < 4)
        seen &= (1u << (8 * size)) - 1;
    cpu->watch_hit_ = cpu->debug_points().match(at, static_cast<unsigned>(size), seen, write);
}

bool UnicornCpu::on_write_protected(
    uc_engine*, uc_mem_type, std::uint64_t address, int size, std::int64_t value, void* user)
{
    auto* cpu = static_cast<UnicornCpu*>(user);
    cpu->bus_.write(
        static_cast<std::uint32_t>(address), static_cast<unsigned>(size), static_cast<std::uint32_t>(value));
    return true;
}

bool UnicornCpu::on_unmapped(
    uc_engine*, uc_mem_type type, std::uint64_t address, int size, std::int64_t, void* user)
{
    auto* cpu = static_cast<UnicornCpu*>(user);
    cpu->fault_ = FaultAccess { static_cast<std::uint32_t>(address), static_cast<unsigned>(size),
        type == UC_MEM_WRITE_UNMAPPED, type == UC_MEM_FETCH_UNMAPPED };
    return false;
}

std::optional<WatchHit> UnicornCpu::take_watch_hit()
{
    auto hit = watch_hit_;
    watch_hit_.reset();
    return hit;
}

// Advances the clock over the passes of a polling loop that would go round unchanged
// before `limit` (polling_loop_skip.h), stopping at the first pass whose outcome may
// differ. Only a pass that ends by the limit is skipped, so an event still falls inside
// the pass it would have; timed by blocks, every read of a pass is at its start.
void UnicornCpu::try_idle_skip(std::uint32_t address, std::uint32_t size, Cycles limit)
{
    const std::uint32_t state = cpsr();
    const PollingLoop* polling = polling_.find(state, address, address + size - 4);
    if (!polling)
        return;
    std::uint32_t regs[16];
    for (int n = 0; n < 16; ++n)
        regs[n] = reg(n);
    const Cycles now = scheduler_.now();
    const SkipTry tried = polling_.skip({ *polling, address, regs, state, timing_, now, !exact_ }, limit);
    if (tried.instructions > 0) {
        scheduler_.advance_to(now + clock_.advance(tried.instructions));
        instructions_ += tried.instructions;
    }
}

void UnicornCpu::on_interrupt(uc_engine* uc, std::uint32_t intno, void* user)
{
    UnicornCpu* cpu = static_cast<UnicornCpu*>(user);
    std::uint32_t pc = cpu->reg(15);
    if (intno == 2) { // SWI: the PC is already past the instruction
        cpu->raise(ExceptionKind::SOFTWARE_INTERRUPT, pc - cpu->instruction_bytes());
    } else if (intno == 1) {
        cpu->raise(ExceptionKind::UNDEFINED, pc);
    } else if (intno == 3) {
        cpu->raise(ExceptionKind::PREFETCH_ABORT, pc);
    } else if (intno == 4) {
        cpu->raise(ExceptionKind::DATA_ABORT, pc);
    } else {
        cpu->error_ = "unexpected exception " + std::to_string(intno) + " from the core";
        cpu->stop_reason_ = CpuStop::ERROR;
        unicorn().emu_stop(uc);
        return;
    }
    cpu->stop_reason_ = CpuStop::EXCEPTION;
    unicorn().emu_stop(uc);
}

void UnicornCpu::set_interrupt_lines(bool irq, bool fiq)
{
    irq_line_ = irq;
    fiq_line_ = fiq;
}

// Whether an asserted line is unmasked by CPSR: the run then ends at the next instruction
// (exact timing) or block boundary, and the board takes the interrupt there. CPSR is read
// only while a line is asserted.
bool UnicornCpu::interrupt_deliverable() const
{
    if (!irq_line_ && !fiq_line_)
        return false;
    return arm::interrupt_unmasked(irq_line_, fiq_line_, cpsr());
}

bool UnicornCpu::on_invalid(uc_engine*, void*)
{
    return false;
}

std::uint64_t UnicornCpu::on_mmio_read(uc_engine*, std::uint64_t offset, unsigned size, void* user)
{
    auto* context = static_cast<std::pair<UnicornCpu*, std::uint32_t>*>(user);
    return context->first->bus_.read(context->second + static_cast<std::uint32_t>(offset), size);
}

void UnicornCpu::on_mmio_write(
    uc_engine*, std::uint64_t offset, unsigned size, std::uint64_t value, void* user)
{
    auto* context = static_cast<std::pair<UnicornCpu*, std::uint32_t>*>(user);
    context->first->bus_.write(
        context->second + static_cast<std::uint32_t>(offset), size, static_cast<std::uint32_t>(value));
}

} // namespace board
