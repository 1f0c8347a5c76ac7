// The order in which our interpreter tries its ways of skipping at a loop head (the target
// of a taken backward branch), and the back-off that leaves alone a loop whose passes keep
// failing to skip:
//   1. the delay's counting loop, in closed form (counting_loop_skip.h);
//   2. a one-block polling loop, evaluated on the spot (polling_loop_skip.h);
//   3. any other loop, through the pass watcher (pass_watcher.h), which follows one pass
//      and skips the steady ones after it.
// A watched pass that lets fewer than two passes be skipped is a failure; every failure in
// a row doubles the passes that the loop lets go by unwatched (up to 255), and a skip ends
// the back-off. The back-off is noted on the branch, which stands for its loop (a head may
// begin several loops: a polling loop and the loop around it); a watched pass that went
// round through another branch back to the same head fails the loops of both branches.
// A pass let go by costs the core's fast path a test or two, a watched one a pass run
// with its stores recorded; a loop that becomes steady is watched again within 256 passes.
// The Unicorn core, which sees only blocks and cannot watch a pass, tries the polling loop
// alone (unicorn_cpu.cpp).
#pragma once

#include <cstdint>

#include "board/bus/bus.h"
#include "board/bus/scheduler.h"
#include "board/core/cpu.h"
#include "loop_notes.h"
#include "pass_watcher.h"
#include "polling_loop_skip.h"
#include "skip_try.h"
#include "skipped_core.h"

namespace board {

class SkipOrder {
public:
    // Code and memory are read through `memory`; `core` is the same core's skipping side.
    SkipOrder(const Cpu& memory, SkippedCore& core, Bus& bus, Scheduler& scheduler)
        : memory_(memory)
        , core_(core)
        , scheduler_(scheduler)
        , polling_(memory, bus)
        , watcher_(memory, core, bus, scheduler)
    {
    }

    // The branch at `from`, whose notes are `branch`, was taken back to `head`, about to
    // run. Returns the instructions of the passes skipped (the core advances its clock and
    // count by them); 0 for none.
    std::uint64_t at_loop_head(LoopNotes& branch, std::uint32_t head, std::uint32_t from, Cycles deadline);
    // The same with the closed forms alone (1 and 2): loops that run no code outside
    // `head`..`from`, for a run with breakpoints elsewhere.
    std::uint64_t closed_form_at_loop_head(
        LoopNotes& branch, std::uint32_t head, std::uint32_t from, Cycles deadline)
    {
        if (lets_pass_go(branch))
            return 0;
        return try_closed_forms(branch, head, from, deadline).instructions;
    }
    // The fast path's part of it: true, with the pass counted against the back-off, when
    // the branch's loop lets this pass go by untried (it runs as it is).
    bool lets_pass_go(LoopNotes& branch)
    {
        if (branch.wait == 0 || watcher_.watching())
            return false;
        --branch.wait;
        return true;
    }
    // Whether a pass from `head` is being watched (the loop heads met inside it are others).
    bool watching_from(std::uint32_t head) const { return watcher_.watching() && watcher_.head() == head; }
    // Stops watching a pass (the run ended, an exception, idle skipping turned off).
    void abandon() { watcher_.abandon(); }
    void forget() // code was written
    {
        watcher_.abandon();
        polling_.forget();
    }

private:
    // The closed forms (1 and 2), as the branch's notes say they may apply.
    SkipTry try_closed_forms(LoopNotes& branch, std::uint32_t head, std::uint32_t from, Cycles deadline);
    // The pass watcher (3): ends the pass watched from this head, or starts one.
    std::uint64_t watch(LoopNotes& branch, std::uint32_t head, Cycles deadline);
    void start_watching(LoopNotes& branch, std::uint32_t head);
    // Stops watching a pass that cannot be steady, and backs off the loop it began in.
    void give_up();
    static void back_off(LoopNotes& branch);

    const Cpu& memory_;
    SkippedCore& core_;
    Scheduler& scheduler_;
    PollingLoopSkip polling_;
    PassWatcher watcher_;
    // The notes of the branch the watched pass began after. A core's decoded entries stay
    // where they are; code written drops the watch (forget).
    LoopNotes* watched_ = nullptr;
};

} // namespace board
