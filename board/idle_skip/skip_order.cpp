// The ways of skipping tried in their order at a loop head, and the back-off.
#include "skip_order.h"

#include "counting_loop_skip.h"

namespace board {

namespace {

// A watched pass that lets fewer passes than this be skipped is no gain over running them.
constexpr std::uint64_t WORTHWHILE_PASSES = 2;
constexpr std::uint8_t MAX_BACK_OFF = 8;

} // namespace

std::uint64_t SkipOrder::at_loop_head(
    LoopNotes& branch, std::uint32_t head, std::uint32_t from, Cycles deadline)
{
    if (lets_pass_go(branch))
        return 0;
    const SkipTry tried = try_closed_forms(branch, head, from, deadline);
    if (!tried.found)
        return watch(branch, head, deadline);
    // A pass with a delay in it changes the delay's counter; a pass that polls a device
    // is not steady.
    if (watcher_.watching())
        give_up();
    return tried.instructions;
}

SkipTry SkipOrder::try_closed_forms(
    LoopNotes& branch, std::uint32_t head, std::uint32_t from, Cycles deadline)
{
    const Cycles now = scheduler_.now();
    if (branch.kind == LoopKind::UNKNOWN || branch.kind == LoopKind::COUNTING) {
        const SkipTry counting = CountingLoopSkip::try_skip(head, from, memory_, core_, now, deadline);
        if (counting.found) {
            branch.kind = LoopKind::COUNTING;
            return counting;
        }
    }
    if (branch.kind != LoopKind::UNKNOWN && branch.kind != LoopKind::POLLING)
        return {};
    const arm::Registers& regs = core_.registers();
    const PollingLoop* polling = polling_.find(regs.cpsr, head, from);
    branch.kind = polling ? LoopKind::POLLING : LoopKind::NEITHER;
    if (!polling)
        return {};
    return polling_.skip({ *polling, head, regs.r, regs.cpsr, core_.timing(), now, false }, deadline);
}

std::uint64_t SkipOrder::watch(LoopNotes& branch, std::uint32_t head, Cycles deadline)
{
    if (!watcher_.watching()) {
        start_watching(branch, head);
        return 0;
    }
    if (head != watcher_.head()) {
        // An inner loop: the watched pass goes on, unless it has gone on too long.
        if (watcher_.too_long())
            give_up();
        return 0;
    }
    const SkipTry tried = watcher_.end(deadline);
    if (tried.passes >= WORTHWHILE_PASSES) {
        branch.failures = 0;
    } else {
        // A pass that went round through another branch back to the same head failed the
        // loops of both: the one it began in backs off too, or it would be watched again
        // at its every pass.
        back_off(branch);
        if (watched_ != &branch)
            back_off(*watched_);
    }
    // The next pass may be steady too (after the skip, or if this one was not yet).
    if (branch.wait == 0)
        start_watching(branch, head);
    return tried.instructions;
}

void SkipOrder::start_watching(LoopNotes& branch, std::uint32_t head)
{
    watched_ = &branch;
    watcher_.start(head);
}

void SkipOrder::give_up()
{
    watcher_.abandon();
    back_off(*watched_);
}

// Every failure in a row doubles the passes the loop lets go by before it is watched again.
void SkipOrder::back_off(LoopNotes& branch)
{
    if (branch.failures < MAX_BACK_OFF)
        ++branch.failures;
    branch.wait = static_cast<std::uint8_t>((1u << branch.failures) - 1);
}

} // namespace board
