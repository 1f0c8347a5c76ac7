// Reverse execution for a debugger: while it is on, checkpoints of the board (save_state)
// are taken every so often in virtual time into a bounded ring, and every input is logged
// with the point it took effect at. Going back restores the nearest earlier checkpoint and
// runs forward again, with the inputs replayed, to the exact instruction wanted; going
// forward in the past replays up to the newest point, where the live run takes over.
//
// Every call is made while the board is halted for the debugger (its halted()), so the
// runs here are nested in the halted run; the debug agent is swapped for one of our own
// meanwhile, and the host's listeners (serial port 0, traces) hear nothing twice.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "checkpoint_ring.h"
#include "input_log.h"

namespace board::debug {

class ReverseExecution {
public:
    // Checkpoints take at most `memory_bytes`, one each `interval` of virtual time.
    ReverseExecution(Board& board, std::size_t memory_bytes, Cycles interval);
    ~ReverseExecution();
    ReverseExecution(const ReverseExecution&) = delete;
    ReverseExecution& operator=(const ReverseExecution&) = delete;

    // Whether history is kept (a debugger is attached); it starts with a checkpoint of the
    // board as it is, and turning it off forgets it.
    void set_recording(bool on);
    // The board halted for the debugger at the front of its history: the first checkpoint
    // is taken here when there is none.
    void halted_live();
    // Whether the board stands behind the newest point it reached.
    bool in_past() const { return recording_ && here() < newest_; }

    // One instruction back: to where a step forward leads here. HISTORY_START when the
    // oldest checkpoint is reached first.
    Halt step_back();
    // Back to the last breakpoint or watchpoint hit before here (a watchpoint: just after
    // its access, where gdb's step back over it starts), or HISTORY_START at the oldest
    // checkpoint.
    Halt continue_back();
    // Forward in the past: one step, or up to the first breakpoint or watchpoint hit. None
    // when the newest point was reached first: the live run goes on from there.
    std::optional<Halt> replay_forward(bool step);
    // Replays up to the newest point, without stopping (the debugger leaves in the past).
    void return_to_newest();
    // The debugger changed the board (a register or memory write): `again` makes the same
    // change, logged as an input so that a replay makes it too.
    void debugger_changed(const std::function<void()>& again) { keep_input(again); }

    // Why reverse execution cannot work on this board, or empty.
    const std::string& unavailable() const { return unavailable_; }
    const CheckpointRing& checkpoints() const { return ring_; }

private:
    class ReplayAgent;
    class Replaying;
    // A breakpoint or watchpoint met on a re-run, and where.
    struct Hit {
        HistoryPosition at;
        Halt halt;
    };
    HistoryPosition here() const;
    void turn();
    void keep_input(const std::function<void()>& apply);
    void start_future_here();
    // Forgets the history and starts it again from the board as it is.
    void restart_history();
    void take_checkpoint();
    Cycles checkpoint_spacing() const;
    void restore(const Checkpoint& checkpoint);
    // Runs from the board as it is to `target`, replaying the inputs before it; false when
    // a hit stopped it first (an agent that stops at the first).
    bool replay_to(const HistoryPosition& target, const ReplayAgent& agent);
    void run_to(const HistoryPosition& target, const ReplayAgent& agent);
    // Restores `from` and replays to `target` with breakpoints and watches active,
    // collecting their hits (before `target`).
    void search(const Checkpoint& from, const HistoryPosition& target, std::vector<Hit>& hits);
    // Restores the latest checkpoint before `target` and lands there without breakpoints.
    void land(const HistoryPosition& target, bool settle);
    Halt history_start();
    std::optional<Halt> replay(bool step);
    // The host's own events (a key's release that gdb's monitor scheduled) are in no
    // checkpoint: they are kept aside when the board leaves its newest point and put back
    // when it is there again.
    void leave_newest();
    void back_at_newest();

    Board& board_;
    CheckpointRing ring_;
    InputLog inputs_;
    Cycles interval_;
    bool recording_ = false;
    bool replaying_ = false;
    std::uint64_t inputs_taken_ = 0;
    HistoryPosition newest_;
    Cycles next_checkpoint_ = 0;
    unsigned unbroken_checkpoints_ = 0; // taken since the debugger last stopped the board
    std::string unavailable_;
    std::vector<Scheduler::Event> host_events_;
};

} // namespace board::debug
