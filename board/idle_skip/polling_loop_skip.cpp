// The polling-loop skip: how many passes of a polling loop go round unchanged, from the
// device's answer to when the loop's test first fails, or pass by pass from what each
// pass reads.
#include "polling_loop_skip.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "loop_reads.h"

namespace board {

namespace {

// Pass p runs instructions p * n to p * n + n - 1, counted from now; a core that times a
// block at its start reads them all at the first one's time.
PassTimes instruction_passes(const PollingLoopSkip::Loop& loop)
{
    return { 0, loop.polling.instructions(), loop.block_timed ? 0u : 1u };
}

} // namespace

SkipTry PollingLoopSkip::skip(const Loop& loop, Cycles deadline)
{
    SkipTry tried;
    tried.found = true;
    if (deadline == NEVER || deadline <= loop.now)
        return tried;
    // Only a pass that ends by the deadline is skipped, so an event still falls inside the
    // pass it would have.
    const std::uint64_t n = loop.polling.instructions();
    if (!loop.timing.times_passes_of(n))
        return tried;
    const std::uint64_t most = loop.timing.instructions_within(deadline - loop.now) / n;
    if (most == 0)
        return tried;
    const ExitPasses exit = passes_before_exit(loop, most);
    tried.passes = std::min(exit.passes, most);
    if (!exit.exact)
        tried.passes = evaluate_passes(loop, tried.passes, most);
    tried.instructions = tried.passes * n;
    return tried;
}

__attribute__((noinline)) std::uint64_t PollingLoopSkip::evaluate_passes(
    const Loop& loop, std::uint64_t known, std::uint64_t most)
{
    CoreRegisters start;
    std::copy(loop.registers, loop.registers + 15, start.r.begin());
    start.r[15] = loop.head;
    start.cpsr = loop.cpsr;
    LoopReads reads(memory_, bus_, loop.timing, loop.now);
    // A value changing after the last of the `most` passes changes none of them.
    const PollingLoop& polling = loop.polling;
    return polling.passes_going_round(
        start, reads, instruction_passes(loop), most * polling.instructions(), known, most);
}

// The passes that surely go round, from the device's answer to when the loop's one read
// first fails its test; none when the loop has no such test or the device cannot tell.
// The read is the pass's first instruction: every pass that starts before the first
// instruction starting at that time goes round. The answer is exact when the pass after
// them, before `most`, is seen to read a value that leaves.
PollingLoopSkip::ExitPasses PollingLoopSkip::passes_before_exit(const Loop& loop, std::uint64_t most)
{
    const PollingLoop& polling = loop.polling;
    const std::optional<ExitTest> test = polling.exit_test(loop.registers);
    if (!test)
        return {};
    std::uint32_t offset = 0;
    const Device* device = exit_device(*test, offset);
    if (!device)
        return {}; // memory never changes by itself: the general path skips it whole
    const std::optional<Cycles> at = first_read_leaving(*test, *device, offset, loop.now);
    if (!at)
        return {};
    if (*at == NEVER)
        return { std::numeric_limits<std::uint64_t>::max(), true };
    const std::uint64_t n = polling.instructions();
    const std::uint64_t first_leaving = loop.timing.first_starting_after(*at - loop.now);
    const std::uint64_t round = first_leaving / n + (first_leaving % n != 0);
    if (round >= most)
        return { round, true };
    const Cycles read_at = loop.now + loop.timing.time_until(round * n);
    if (read_at == *at)
        return { round, true }; // the device's answer is about this very read
    std::uint32_t value = 0;
    // The test's mask holds no bits beyond the read's width.
    if (device->peek(offset, test->width, read_at, value) && !test->goes_round.holds(value))
        return { round, true };
    // A value that meets the test only for a moment may have passed: evaluate from the
    // last pass that surely goes round.
    return { polling.first_pass_reading_at(instruction_passes(loop), first_leaving), false };
}

const Device* PollingLoopSkip::exit_device(const ExitTest& test, std::uint32_t& offset)
{
    ExitDevice& known = exit_device_;
    if (known.width != test.width || known.address != test.address) {
        known.address = test.address;
        known.width = test.width;
        known.device
            = memory_.is_ram(test.address, test.width) ? nullptr : bus_.device_at(test.address, known.offset);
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
        if (memory_.read_memory(head, words.data(), words.size() * 4))
            loop = PollingLoop::analyze(head, words);
        it = loops_.emplace(key, std::move(loop)).first;
    }
    last_key_ = key;
    last_ = &it->second;
}

} // namespace board
