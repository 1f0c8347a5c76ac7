#include "loop_skipper.h"

#include <algorithm>

namespace board::arm {

namespace {

// A pass longer than this, or storing more, is not watched to its end (checked at the
// heads of the loops inside it). A watched pass runs with every store recorded and no
// compiled loops, so a pass that draws is given up early; the steady passes of the
// firmware's polling loops are a few dozen instructions.
constexpr std::uint64_t MAX_PASS_INSTRUCTIONS = 2000;
constexpr std::size_t MAX_PASS_STORES = 200;
// A steady loop that can skip fewer passes than this is not worth watching.
constexpr std::uint64_t WORTHWHILE_PASSES = 2;
constexpr std::uint8_t MAX_BACK_OFF = 8;

} // namespace

std::uint64_t LoopSkipper::at_loop_head(Decoded& branch, std::uint32_t head, const Registers& regs,
    const InstructionClock& clock, Cycles deadline)
{
    if (watching_) {
        const std::uint64_t length = counter_.executed() - start_instructions_;
        if (head != head_) {
            // An inner loop: the watched pass goes on, unless it has gone on too long.
            if (length > MAX_PASS_INSTRUCTIONS || stores.size() > MAX_PASS_STORES)
                give_up();
            return 0;
        }
        const bool steady = !failed_ && regs == start_ && memory_unchanged();
        abandon();
        const std::uint64_t passes = steady ? steady_passes(length, clock, deadline) : 0;
        if (passes < WORTHWHILE_PASSES) {
            back_off(branch);
        } else {
            branch.loop_failures = 0;
        }
        // The next pass may be steady too (after the skip, or if this one was not yet).
        if (branch.loop_wait == 0)
            start(branch, head, regs);
        return passes * length;
    }
    if (!waits_out_back_off(branch))
        start(branch, head, regs);
    return 0;
}

void LoopSkipper::start(Decoded& branch, std::uint32_t head, const Registers& regs)
{
    watching_ = true;
    branch_ = &branch;
    failed_ = false;
    head_ = head;
    start_ = regs;
    start_instructions_ = counter_.executed();
    stores.clear();
    reads_.clear();
    memory_.set_observer(this);
}

void LoopSkipper::abandon()
{
    watching_ = false;
    memory_.set_observer(nullptr);
}

void LoopSkipper::give_up()
{
    abandon();
    back_off(*branch_);
}

void LoopSkipper::fail()
{
    failed_ = true;
    memory_.set_observer(nullptr); // nothing more to record
}

// Every failure in a row doubles the passes the branch lets go by before it is watched again.
void LoopSkipper::back_off(Decoded& branch)
{
    if (branch.loop_failures < MAX_BACK_OFF)
        ++branch.loop_failures;
    branch.loop_wait = static_cast<std::uint8_t>((1u << branch.loop_failures) - 1);
}

void LoopSkipper::device_read(std::uint32_t address, unsigned width)
{
    std::uint32_t offset = 0, value = 0;
    const Device* device = bus_.device_at(address, offset);
    const Cycles now = scheduler_.now();
    if (!device || !device->peek(offset, width, now, value))
        return fail();
    reads_.push_back({ counter_.executed() - start_instructions_, device->next_change(offset, now) });
}

// Whether every byte the pass stored holds again what it held when the pass began (the
// value the first store to it overwrote). A store lies within one aligned word, so the
// stores are taken word by word, in the order they were made within each word.
bool LoopSkipper::memory_unchanged() const
{
    order_.clear();
    for (std::size_t i = 0; i < stores.size(); ++i)
        order_.push_back((static_cast<std::uint64_t>(stores[i].address & ~3u) << 32) | i);
    std::sort(order_.begin(), order_.end());
    for (std::size_t k = 0; k < order_.size();) {
        const auto word = static_cast<std::uint32_t>(order_[k] >> 32);
        std::uint32_t first = 0, known = 0;
        for (; k < order_.size() && static_cast<std::uint32_t>(order_[k] >> 32) == word; ++k) {
            const Store& store = stores[static_cast<std::uint32_t>(order_[k])];
            const unsigned shift = (store.address & 3) * 8;
            const std::uint32_t bytes = store.width >= 4 ? ~0u : (1u << (8 * store.width)) - 1;
            const std::uint32_t lanes = (bytes << shift) & ~known;
            first |= (store.old << shift) & lanes;
            known |= lanes;
        }
        std::uint32_t now = 0;
        if (!memory_.read_block(word, &now, 4) || ((now ^ first) & known) != 0)
            return false;
    }
    return true;
}

// Whole passes of `length` instructions from now that end by the deadline and in which
// every device read still sees the value it saw in the watched pass.
std::uint64_t LoopSkipper::steady_passes(
    std::uint64_t length, const InstructionClock& clock, Cycles deadline) const
{
    const Cycles now = scheduler_.now();
    if (deadline == NEVER || deadline <= now || length == 0)
        return 0;
    std::uint64_t passes = clock.instructions_within(deadline - now) / length;
    for (const DeviceRead& read : reads_) {
        if (read.change == NEVER)
            continue;
        // The first pass whose read starts at or after the change may see another value.
        const std::uint64_t first = read.change <= now ? 0 : clock.first_starting_after(read.change - now);
        const std::uint64_t pass = first <= read.index ? 0 : (first - read.index + length - 1) / length;
        passes = std::min(passes, pass);
    }
    return passes;
}

} // namespace board::arm
