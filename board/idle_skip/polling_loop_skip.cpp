#include "polling_loop_skip.h"

#include <algorithm>
#include <limits>
#include <vector>

namespace board::arm {

namespace {

// The longest loop body looked at.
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
        // The device register last read is not memory; anything else may be.
        if (address != cached_address_) {
            value = 0;
            if (memory_.read_block(address, &value, width)) {
                next_change = NEVER;
                return true;
            }
            cached_address_ = address;
            device_ = bus_.device_at(address, offset_);
        }
        const Cycles at = now_ + clock_.time_until(index);
        if (!device_ || !device_->peek(offset_, width, at, value))
            return false;
        if (width < 4)
            value &= (1u << (8 * width)) - 1;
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

// Times counted in instructions from now: pass p runs instructions p * n to p * n + n - 1.
PassTimes instruction_passes(const PollingLoop& loop)
{
    return { 0, loop.instructions(), 1 };
}

} // namespace

bool PollingLoopSkip::try_polling(Decoded& branch, std::uint32_t head, std::uint32_t from,
    const Registers& regs, const InstructionClock& clock, Cycles deadline, std::uint64_t& skipped)
{
    const bool candidate = runs_as_arm_words(regs.cpsr, head) && from - head < MAX_LOOP_BYTES;
    const PollingLoop* loop = candidate ? loop_at(head, from) : nullptr;
    if (!loop) {
        branch.loop_kind = LoopKind::NEITHER;
        return false;
    }
    branch.loop_kind = LoopKind::POLLING;
    const Cycles now = scheduler_.now();
    if (deadline == NEVER || deadline <= now)
        return true;
    // Only a pass that ends by the deadline is skipped, so an event still falls inside the
    // pass it would have.
    const std::uint64_t n = loop->instructions();
    const std::uint64_t within = clock.instructions_within(deadline - now);
    const std::uint64_t most = within / n;
    if (most == 0)
        return true;
    const ExitPasses exit = passes_before_exit(*loop, regs, clock, now, most);
    std::uint64_t passes = std::min(exit.passes, most);
    if (!exit.exact)
        passes = evaluate_passes(*loop, head, regs, clock, now, within, passes, most);
    skipped = passes * n;
    return true;
}

__attribute__((noinline)) std::uint64_t PollingLoopSkip::evaluate_passes(const PollingLoop& loop,
    std::uint32_t head, const Registers& regs, const InstructionClock& clock, Cycles now,
    std::uint64_t within, std::uint64_t known, std::uint64_t most)
{
    CoreRegisters start;
    std::copy(regs.r, regs.r + 16, start.r.begin());
    start.r[15] = head;
    start.cpsr = regs.cpsr;
    InstructionTimedMemory memory(memory_, bus_, clock, now);
    return loop.passes_going_round(start, memory, instruction_passes(loop), within, known, most);
}

// The passes that surely go round, from the device's answer to when the loop's one read
// first fails its test; none when the loop has no such test or the device cannot tell.
// The read is the pass's first instruction: every pass that starts before the first
// instruction starting at that time goes round. The answer is exact when the pass after
// them, before `most`, is seen to read a value that leaves.
PollingLoopSkip::ExitPasses PollingLoopSkip::passes_before_exit(const PollingLoop& loop,
    const Registers& regs, const InstructionClock& clock, Cycles now, std::uint64_t most)
{
    const std::optional<ExitTest> test = loop.exit_test(regs.r);
    if (!test)
        return {};
    std::uint32_t offset = 0;
    const Device* device = exit_device(*test, offset);
    if (!device)
        return {}; // memory never changes by itself: the general path skips it whole
    const std::optional<Cycles> at = first_read_leaving(*test, *device, offset, now);
    if (!at)
        return {};
    if (*at == NEVER)
        return { std::numeric_limits<std::uint64_t>::max(), true };
    const std::uint64_t n = loop.instructions();
    const std::uint64_t first_leaving = clock.first_starting_after(*at - now);
    const std::uint64_t round = first_leaving / n + (first_leaving % n != 0);
    if (round >= most)
        return { round, true };
    const Cycles read_at = now + clock.time_until(round * n);
    if (read_at == *at)
        return { round, true }; // the device's answer is about this very read
    std::uint32_t value = 0;
    // The test's mask holds no bits beyond the read's width.
    if (device->peek(offset, test->width, read_at, value) && !test->goes_round.holds(value))
        return { round, true };
    // A value that meets the test only for a moment may have passed: evaluate from the
    // last pass that surely goes round.
    return { loop.first_pass_reading_at(instruction_passes(loop), first_leaving), false };
}

const Device* PollingLoopSkip::exit_device(const ExitTest& test, std::uint32_t& offset)
{
    ExitDevice& known = exit_device_;
    if (known.width != test.width || known.address != test.address) {
        std::uint32_t word = 0;
        known.address = test.address;
        known.width = test.width;
        known.device = memory_.read_block(test.address, &word, test.width)
            ? nullptr
            : bus_.device_at(test.address, known.offset);
    }
    offset = known.offset;
    return known.device;
}

void PollingLoopSkip::look_up(std::uint64_t key, std::uint32_t head, std::uint32_t from)
{
    auto it = loops_.find(key);
    if (it == loops_.end()) {
        std::vector<std::uint32_t> words((from - head) / 4 + 1);
        std::optional<PollingLoop> loop;
        if (memory_.read_block(head, words.data(), words.size() * 4))
            loop = PollingLoop::analyze(head, words);
        it = loops_.emplace(key, std::move(loop)).first;
    }
    last_key_ = key;
    last_ = &it->second;
}

} // namespace board::arm
