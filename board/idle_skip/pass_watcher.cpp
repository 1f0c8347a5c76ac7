// The pass watcher: a pass followed from its loop head back to it, and the steady passes
// after it counted.
#include "pass_watcher.h"

#include <algorithm>

namespace board {

namespace {

// A pass longer than this, or storing more, is not watched to its end (checked at the
// heads of the loops inside it). A watched pass runs with every store recorded and no
// compiled loops, so a pass that draws is given up early; the steady passes of the
// firmware's polling loops are a few dozen instructions.
constexpr std::uint64_t MAX_PASS_INSTRUCTIONS = 2000;
constexpr std::size_t MAX_PASS_STORES = 200;

} // namespace

void PassWatcher::start(std::uint32_t head)
{
    watching_ = true;
    failed_ = false;
    head_ = head;
    start_ = core_.registers();
    start_instructions_ = core_.executed();
    stores.clear();
    reads_.clear();
    core_.observe_accesses(this);
}

SkipTry PassWatcher::end(Cycles deadline)
{
    const std::uint64_t length = core_.executed() - start_instructions_;
    const bool steady = !failed_ && core_.registers() == start_ && memory_unchanged();
    abandon();
    SkipTry tried;
    tried.found = true;
    tried.passes = steady ? steady_passes(length, deadline) : 0;
    tried.instructions = tried.passes * length;
    return tried;
}

bool PassWatcher::too_long() const
{
    return core_.executed() - start_instructions_ > MAX_PASS_INSTRUCTIONS || stores.size() > MAX_PASS_STORES;
}

void PassWatcher::abandon()
{
    watching_ = false;
    core_.observe_accesses(nullptr);
}

void PassWatcher::fail()
{
    failed_ = true;
    core_.observe_accesses(nullptr); // nothing more to record
}

void PassWatcher::device_read(std::uint32_t address, unsigned width)
{
    std::uint32_t offset = 0, value = 0;
    const Device* device = bus_.device_at(address, offset);
    const Cycles now = scheduler_.now();
    if (!device || !device->peek(offset, width, now, value))
        return fail();
    reads_.push_back({ core_.executed() - start_instructions_, device->next_change(offset, now) });
}

// Whether every byte the pass stored holds again what it held when the pass began (the
// value the first store to it overwrote). A store lies within one aligned word, so the
// stores are taken word by word, in the order they were made within each word.
bool PassWatcher::memory_unchanged() const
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
        if (!memory_.read_memory(word, &now, 4) || ((now ^ first) & known) != 0)
            return false;
    }
    return true;
}

std::uint64_t PassWatcher::steady_passes(std::uint64_t length, Cycles deadline) const
{
    const Cycles now = scheduler_.now();
    if (deadline == NEVER || deadline <= now || length == 0)
        return 0;
    const InstructionTiming& timing = core_.timing();
    if (!timing.times_passes_of(length))
        return 0;
    std::uint64_t passes = timing.instructions_within(deadline - now) / length;
    for (const DeviceRead& read : reads_) {
        if (read.change == NEVER)
            continue;
        // The first pass whose read starts at or after the change may see another value.
        const std::uint64_t first = read.change <= now ? 0 : timing.first_starting_after(read.change - now);
        const std::uint64_t pass = first <= read.index ? 0 : (first - read.index + length - 1) / length;
        passes = std::min(passes, pass);
    }
    return passes;
}

} // namespace board
