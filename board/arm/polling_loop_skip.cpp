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

bool PollingLoopSkip::try_skip(Decoded& branch, std::uint32_t head, std::uint32_t from, const Registers& regs,
    const InstructionClock& clock, Cycles deadline, std::uint64_t& skipped)
{
    skipped = 0;
    if (branch.loop_kind == LoopKind::NEITHER || branch.loop_kind == LoopKind::COUNTING)
        return false;
    const bool candidate = runs_as_arm_words(regs.cpsr, head) && from - head < MAX_LOOP_BYTES;
    const auto* loop = candidate ? &loop_at(head, from) : nullptr;
    if (!loop || !*loop) {
        branch.loop_kind = LoopKind::NEITHER;
        return false;
    }
    branch.loop_kind = LoopKind::POLLING;
    const Cycles now = scheduler_.now();
    if (deadline == NEVER || deadline <= now)
        return true;
    CoreRegisters start;
    std::copy(regs.r, regs.r + 16, start.r.begin());
    start.r[15] = head;
    start.cpsr = regs.cpsr;
    InstructionTimedMemory memory(memory_, bus_, clock, now);
    // Only a pass that ends by the deadline is skipped, so an event still falls inside the
    // pass it would have.
    const std::uint64_t n = (*loop)->instructions();
    const std::uint64_t within = clock.instructions_within(deadline - now);
    const std::uint64_t most = within / n;
    const std::uint64_t passes = (*loop)->passes_going_round(start, memory, instruction_passes(**loop),
        within, std::min(passes_before_exit(**loop, start, clock, now), most), most);
    skipped = passes * n;
    return true;
}

// The passes that surely go round, from the device's answer to when the loop's one read
// first fails its test; 0 when the loop has no such test or the device cannot tell.
std::uint64_t PollingLoopSkip::passes_before_exit(
    const PollingLoop& loop, const CoreRegisters& start, const InstructionClock& clock, Cycles now)
{
    const std::optional<ExitTest> test = loop.exit_test(start);
    std::uint32_t word = 0;
    if (!test || memory_.read_block(test->address, &word, test->width))
        return 0; // memory never changes by itself: the general path skips it whole
    const std::optional<Cycles> at = first_read_leaving(*test, bus_, now);
    if (!at)
        return 0;
    if (*at == NEVER)
        return std::numeric_limits<std::uint64_t>::max();
    // Every pass that reads before the first instruction starting at `at` goes round.
    return loop.first_pass_reading_at(instruction_passes(loop), clock.first_starting_after(*at - now));
}

const std::optional<PollingLoop>& PollingLoopSkip::loop_at(std::uint32_t head, std::uint32_t from)
{
    const std::uint64_t key = (static_cast<std::uint64_t>(from) << 32) | head;
    auto it = loops_.find(key);
    if (it == loops_.end()) {
        std::vector<std::uint32_t> words((from - head) / 4 + 1);
        std::optional<PollingLoop> loop;
        if (memory_.read_block(head, words.data(), words.size() * 4))
            loop = PollingLoop::analyze(head, words);
        it = loops_.emplace(key, std::move(loop)).first;
    }
    return it->second;
}

} // namespace board::arm
