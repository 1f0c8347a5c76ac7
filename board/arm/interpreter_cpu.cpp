/*
 * Executes ARM and Thumb code one pre-decoded instruction at a time, moving the scheduler's clock
 * on after each. The run loop alternates between flags the core raised and the next step, until
 * the limit, an event, a debug point, an exception or a deliverable interrupt ends it. A loop
 * branch leads to idle skipping, which moves the clock over many passes at once. Exceptions are
 * only noted here: the caller must enter a pending one before the next run, which discards it.
 */
#include "interpreter_cpu.h"

#include <algorithm>
#include <vector>

namespace board {

using arm::Core;
using arm::Decoded;
using arm::Memory;

namespace {

// The longest loop body idle skipping looks at.
constexpr std::uint32_t MAX_LOOP_BYTES = 256;

// What a polling loop reads, with its times counted in instructions from now: memory
// straight from the arrays, device registers through their models' side-effect-free peek.
class InstructionTimedMemory : public LoopMemory {
public:
    InstructionTimedMemory(const Memory& memory, Bus& bus, const arm::InstructionClock& clock, Cycles now)
        : memory_(memory)
        , bus_(bus)
        , clock_(clock)
        , now_(now)
    {
    }

    bool peek(std::uint32_t address, unsigned width, Cycles index, std::uint32_t& value,
        Cycles& next_change) override
    {
        // Memory does not change by itself while the loop polls, hence NEVER. Zeroing first clears
        // the upper bytes that a narrow read does not fill.
        if (memory_.is_ram(address, width)) {
            value = 0;
            next_change = NEVER;
            return memory_.read_block(address, &value, width);
        }
        if (address != cached_address_) {
            cached_address_ = address;
            device_ = bus_.device_at(address, offset_);
        }
        const Cycles at = now_ + clock_.time_until(index);
        if (!device_ || !device_->peek(offset_, width, at, value))
            return false;
        // Width 1 keeps 0xff and width 2 keeps 0xffff; width 4 is left out because shifting a
        // 32-bit value by 32 is undefined.
        if (width < 4)
            value &= (1u << (8 * width)) - 1;
        // The device answers in clock time, the loop counts in instructions. A change not later
        // than now counts as distance 0 instead of going negative.
        Cycles change = device_->next_change(offset_, at);
        next_change
            = change == NEVER ? NEVER : clock_.first_starting_after(change > now_ ? change - now_ : 0);
        return true;
    }

private:
    const Memory& memory_;
    Bus& bus_;
    const arm::InstructionClock& clock_;
    Cycles now_;
    std::uint32_t cached_address_ = 0xffffffff;
    Device* device_ = nullptr;
    std::uint32_t offset_ = 0;
};

} // namespace

InterpreterCpu::InterpreterCpu(Scheduler& scheduler, Bus& bus)
    : scheduler_(scheduler)
    , bus_(bus)
    , core_(bus)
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

// When no sum exists for the range, each call gives a new number with the top bit set, so a caller
// comparing versions sees a change.
std::uint64_t InterpreterCpu::written_version(std::uint32_t address, std::uint32_t size)
{
    std::uint64_t sum = 0;
    if (!core_.memory.written_sum(address, size, sum))
        return ++unknown_version_ | (1ull << 63);
    return sum;
}

void InterpreterCpu::set_cpsr(std::uint32_t value)
{
    core_.set_cpsr(value);
}

void InterpreterCpu::set_call_return(std::optional<std::uint32_t> address)
{
    call_return_ = address ? *address : NO_CALL_RETURN;
}

bool InterpreterCpu::interrupt_deliverable() const
{
    const std::uint32_t cpsr = core_.regs.cpsr;
    return (irq_line_ && !(cpsr & arm::FLAG_I)) || (fiq_line_ && !(cpsr & arm::FLAG_F));
}

// Raising CPSR_WRITTEN makes a run in progress test the lines again before its next instruction,
// even though CPSR itself did not change.
void InterpreterCpu::set_interrupt_lines(bool irq, bool fiq)
{
    irq_line_ = irq;
    fiq_line_ = fiq;
    if (interrupt_deliverable())
        core_.flags |= Core::CPSR_WRITTEN;
}

// The mode changes first, because SPSR and r14 are banked: written earlier, they would land in the
// interrupted mode's registers. Clearing T starts the vector in ARM state.
void InterpreterCpu::enter_exception(Mode mode, std::uint32_t vector, std::uint32_t link, bool disable_fiq)
{
    const std::uint32_t old = core_.regs.cpsr;
    core_.regs.set_cpsr(
        (old & ~(arm::MODE_MASK | arm::FLAG_T)) | mode | arm::FLAG_I | (disable_fiq ? arm::FLAG_F : 0));
    core_.regs.set_spsr(old);
    core_.regs.r[14] = link;
    core_.regs.r[15] = vector;
}

void InterpreterCpu::enter_pending_exception()
{
    if (core_.pending.set) {
        enter_exception(static_cast<Mode>(core_.pending.mode), core_.pending.vector, core_.pending.link);
        core_.pending.set = false;
    }
}

// `limit` is an absolute time. A stop requested before the run is dropped, but a CODE_WRITTEN flag
// stays, so that stale loops are still forgotten.
CpuStop InterpreterCpu::run(Cycles limit)
{
    limit_ = limit;
    core_.flags &= ~(Core::STOP | Core::EXCEPTION);
    core_.pending.set = false;
    core_.fault.reset();
    if (interrupt_deliverable())
        return CpuStop::STOP_REQUESTED;
    Cycles deadline = std::min(limit, scheduler_.next_time());
    // Breakpoints and watches change only between runs.
    core_.watches = debug_points().has_watches() ? &debug_points() : nullptr;
    const bool debugging = single_step_ || observer_ || core_.watches || debug_points().has_breakpoints();
    // Stepping, loops run pass by pass.
    const bool loop_branches = core_.loop_branches;
    core_.loop_branches = loop_branches && !single_step_;
    bool stepped = false;
    CpuStop stop = CpuStop::LIMIT;
    for (;;) {
        // Between instructions: the previous one is done and counted.
        if (core_.flags && handle_flags(stop, deadline))
            break;
        const std::uint32_t pc = core_.regs.r[15];
        if (debugging) {
            if (auto debug = debug_stop(pc, stepped)) {
                stop = *debug;
                break;
            }
        }
        // Tested before the deadline, so a call that returns just as its time runs out still
        // counts as returned.
        if (pc == call_return_) {
            stop = CpuStop::CALL_RETURNED;
            break;
        }
        if (scheduler_.now() >= deadline) {
            stop = CpuStop::LIMIT;
            break;
        }
        if (debugging) {
            // skip_breakpoint_ lets one address through once. It is cleared only when an
            // instruction is about to run, so a run that ends on its deadline keeps it.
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

// A finished step outranks a watch hit by the same instruction; the hit stays in the core until
// take_watch_hit collects it.
std::optional<CpuStop> InterpreterCpu::debug_stop(std::uint32_t, bool stepped)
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

// All flags are cleared at once, so an early return drops the rest. Forgetting loops therefore
// comes first; the deadline and interrupts are worked out again when the next run starts.
bool InterpreterCpu::handle_flags(CpuStop& stop, Cycles& deadline)
{
    const std::uint32_t flags = core_.flags;
    core_.flags = 0;
    if (flags & Memory::CODE_WRITTEN)
        loops_.clear();
    if (flags & Core::EXCEPTION) {
        stop = CpuStop::EXCEPTION;
        return true;
    }
    if (flags & Core::STOP) {
        stop = CpuStop::STOP_REQUESTED;
        return true;
    }
    if ((flags & Core::CPSR_WRITTEN) && interrupt_deliverable()) {
        stop = CpuStop::STOP_REQUESTED;
        return true;
    }
    // The access may have made a device schedule an event earlier than the deadline in use.
    if (flags & Memory::DEVICE_ACCESSED)
        deadline = std::min(limit_, scheduler_.next_time());
    if (flags & Core::LOOP_BRANCH)
        try_idle_skip(core_.regs.r[15], core_.loop_branch_from);
    return false;
}

// Keeps the last page, looked up again when the page or the instruction set changes. Offset 0x10
// is entry 4 in ARM state and entry 8 in Thumb.
arm::Decoded* InterpreterCpu::code_at(std::uint32_t pc, bool thumb)
{
    const std::uint32_t base = pc & ~(Memory::PAGE_SIZE - 1);
    if (base != code_base_ || thumb != code_thumb_) {
        Decoded* page = core_.memory.code_page(pc, thumb);
        if (!page)
            return nullptr;
        code_base_ = base;
        code_thumb_ = thumb;
        code_ = page;
    }
    return &code_[(pc & (Memory::PAGE_SIZE - 1)) >> (thumb ? 1 : 2)];
}

// Runs the instruction at `pc` and takes its time.
void InterpreterCpu::step(std::uint32_t pc)
{
    const bool thumb = core_.regs.thumb();
    core_.pc = pc;
    Decoded* decoded = code_at(pc, thumb);
    if (!decoded) {
        core_.prefetch_abort();
        return;
    }
    if (!decoded->handler)
        *decoded = thumb ? arm::decode_thumb(core_.memory.fetch_raw(pc, true))
                         : arm::decode_arm(core_.memory.fetch_raw(pc, false));
    const std::uint32_t size = thumb ? 2 : 4;
    core_.next_pc = pc + size;
    // An instruction reads PC two instructions ahead: at 0x1000, 0x1008 in ARM state and 0x1004 in
    // Thumb.
    core_.regs.r[15] = pc + 2 * size;
    if (decoded->cond == 0xe || arm::condition_passes(decoded->cond, core_.regs.cpsr))
        decoded->handler(core_, decoded->op);
    // After an exception PC stays on the raising instruction. An instruction whose condition fails
    // is still counted and timed.
    core_.regs.r[15] = (core_.flags & Core::EXCEPTION) ? pc : core_.next_pc;
    ++instructions_;
    scheduler_.advance_to(scheduler_.now() + clock_.advance_one());
}

void InterpreterCpu::advance(std::uint64_t instructions)
{
    instructions_ += instructions;
    scheduler_.advance_to(scheduler_.now() + clock_.advance(instructions));
}

// Both ends are included: head 0x100 and branch 0x108 give three words. An empty result is stored
// too, so a loop that does not qualify is analysed once until code is written.
const std::optional<PollingLoop>& InterpreterCpu::loop_at(std::uint32_t head, std::uint32_t branch)
{
    const std::uint64_t key = (static_cast<std::uint64_t>(branch) << 32) | head;
    auto it = loops_.find(key);
    if (it == loops_.end()) {
        std::vector<std::uint32_t> words((branch - head) / 4 + 1);
        std::optional<PollingLoop> loop;
        if (read_memory(head, words.data(), words.size() * 4))
            loop = PollingLoop::analyze(head, words);
        it = loops_.emplace(key, std::move(loop)).first;
    }
    return it->second;
}

// Jumps over the passes of a polling loop that would go round unchanged, stopping at the
// first pass whose outcome may differ. Only a pass that ends by the limit is skipped, so
// an event still falls inside the pass it would have. Times are counted in instructions
// from now: pass p runs instructions p * n to p * n + n - 1.
void InterpreterCpu::try_idle_skip(std::uint32_t head, std::uint32_t branch)
{
    // The subtraction is unsigned, so a branch below the head wraps to a huge length and is
    // refused.
    if (core_.regs.thumb() || (head & 3) || branch - head >= MAX_LOOP_BYTES)
        return;
    const auto& loop = loop_at(head, branch);
    if (!loop)
        return;
    const Cycles limit = std::min(limit_, scheduler_.next_time());
    const Cycles now = scheduler_.now();
    if (limit == NEVER || limit <= now)
        return;
    CoreRegisters regs;
    std::copy(core_.regs.r, core_.regs.r + 16, regs.r.begin());
    regs.cpsr = core_.regs.cpsr;
    InstructionTimedMemory memory(core_.memory, bus_, clock_, now);
    const std::uint64_t n = loop->instructions();
    const std::uint64_t within = clock_.instructions_within(limit - now);
    // Rounds down to whole passes: with n = 3 and 10 instructions left, 3 passes may go and the
    // tenth instruction runs normally.
    const std::uint64_t most = within / n;
    auto first_pass_reading_at = [&](std::uint64_t index) -> std::uint64_t {
        // The first pass whose last instruction is not before `index`: with n = 3, index 7 gives
        // (7 - 2 + 2) / 3 = 2, the pass running 6 to 8.
        return index <= n - 1 ? 0 : (index - (n - 1) + n - 1) / n;
    };
    std::uint64_t passes = 0;
    while (passes < most) {
        bool loops_again = false;
        Cycles change = NEVER;
        // A pass that leaves the loop or cannot be evaluated is not skipped; the interpreter runs
        // it for real.
        if (!loop->evaluate(regs, memory, passes * n, 1, loops_again, change) || !loops_again)
            break;
        std::uint64_t next = change >= within ? most : first_pass_reading_at(change);
        // At least one pass further, or a change inside the pass just evaluated would hold the
        // search in place; at most `most`, so the clock stays within the limit.
        passes = std::max(passes + 1, std::min(next, most));
    }
    if (passes > 0)
        advance(passes * n);
}

} // namespace board
