#include "reverse_execution.h"

#include <algorithm>

#include "board/bus/bus.h"

namespace board::debug {

// Stands in for the debugger during a re-run: notes the breakpoint and watchpoint hits,
// and with `stop_at_first` ends the run at the first.
class ReverseExecution::ReplayAgent final : public DebugAgent {
public:
    ReplayAgent(const ReverseExecution& owner, bool stop_at_first)
        : owner_(owner)
        , stop_at_first_(stop_at_first)
    {
    }
    void halted(const Halt& halt) override
    {
        if (halt.kind != Halt::BREAKPOINT && halt.kind != Halt::WATCHPOINT)
            return;
        hits.push_back({ owner_.here(), halt });
        // The run ends at its next turn (run_to's stop), which leaves the board's own stop
        // request alone for the halted run around it.
        stopped = stop_at_first_;
    }
    bool halt_wanted() override { return false; }

    std::vector<Hit> hits;
    bool stopped = false;

private:
    const ReverseExecution& owner_;
    bool stop_at_first_;
};

// While the past runs again: our agent instead of the debugger, the host's listeners
// muted (Board::set_replaying), and, unless `with_points`, no breakpoint or watch (so idle skipping and the
// fast path stay on).
class ReverseExecution::Replaying {
public:
    Replaying(ReverseExecution& owner, ReplayAgent& agent, bool with_points)
        : owner_(owner)
        , board_(owner.board_)
        , agent_(board_.debug_agent())
        , breakpoints_(board_.cpu().debug_points())
        , watches_(board_.bus().watches())
        , with_points_(with_points)
    {
        owner_.replaying_ = true;
        board_.set_debug_agent(&agent);
        board_.set_replaying(true);
        if (!with_points_) {
            board_.cpu().debug_points().clear();
            board_.bus().watches().clear();
        }
    }
    ~Replaying()
    {
        board_.cpu().debug_points() = breakpoints_;
        board_.bus().watches() = watches_;
        board_.set_replaying(false);
        board_.set_debug_agent(agent_);
        owner_.replaying_ = false;
    }
    Replaying(const Replaying&) = delete;
    Replaying& operator=(const Replaying&) = delete;

private:
    ReverseExecution& owner_;
    Board& board_;
    DebugAgent* agent_;
    DebugPoints breakpoints_, watches_;
    bool with_points_;
};

ReverseExecution::ReverseExecution(Board& board, std::size_t memory_bytes, Cycles interval)
    : board_(board)
    , ring_(memory_bytes)
    , interval_(interval)
{
    board_.set_turn_hook([this] { turn(); });
    board_.set_input_keeper(
        [this](const std::function<void()>& apply, std::uint64_t instructions, Cycles when) {
            if (instructions != board_.instructions() || when != board_.now())
                restart_history(); // a state loaded: the history before it is no past of it
            else
                keep_input(apply);
        });
}

ReverseExecution::~ReverseExecution()
{
    board_.set_turn_hook({});
    board_.set_input_keeper({});
}

HistoryPosition ReverseExecution::here() const
{
    return { board_.instructions(), board_.now(), inputs_taken_ };
}

void ReverseExecution::set_recording(bool on)
{
    if (on == recording_)
        return;
    recording_ = on;
    if (on) {
        restart_history();
        return;
    }
    ring_.clear();
    inputs_.restart(inputs_taken_);
}

void ReverseExecution::restart_history()
{
    if (!recording_ || replaying_)
        return;
    ring_.clear();
    inputs_.restart(inputs_taken_);
    host_events_.clear();
    newest_ = here();
    // A debugger attaches, or a state is loaded, between turns of the run loop or while
    // the board is halted, where a run can be resumed from: history starts here.
    take_checkpoint();
}

void ReverseExecution::halted_live()
{
    if (!recording_ || replaying_)
        return;
    newest_ = here();
    unbroken_checkpoints_ = 0;
    if (!ring_.newest())
        take_checkpoint();
}

// A turn of the live run loop: the front of history moves on, and a checkpoint is due
// every interval of virtual time.
void ReverseExecution::turn()
{
    if (!recording_ || replaying_)
        return;
    newest_ = here();
    if (board_.now() >= next_checkpoint_)
        take_checkpoint();
}

// Checkpoints are an interval apart near the last stop and twice as far apart after each
// 16 more of a run that goes on without one, up to 128 intervals: a long run (under
// --gdb-full-speed, far ahead of the wall clock) spends little on them, and a step back
// near where the debugger stopped stays short. Where checkpoints fall changes no result.
Cycles ReverseExecution::checkpoint_spacing() const
{
    return interval_ << std::min(unbroken_checkpoints_ / 16, 7u);
}

void ReverseExecution::keep_input(const std::function<void()>& apply)
{
    if (!recording_ || replaying_)
        return;
    if (in_past())
        start_future_here();
    inputs_.add(board_.instructions(), board_.now(), apply);
    ++inputs_taken_;
    newest_ = here();
}

// An input in the past starts another future: what came after here is forgotten.
void ReverseExecution::start_future_here()
{
    host_events_.clear(); // the old future's
    ring_.drop_after(here());
    inputs_.drop_from(inputs_taken_);
    newest_ = here();
    next_checkpoint_ = board_.now() + interval_;
}

void ReverseExecution::take_checkpoint()
{
    if (!unavailable_.empty())
        return;
    next_checkpoint_ = board_.now() + checkpoint_spacing();
    ++unbroken_checkpoints_;
    StateWriter writer;
    try {
        board_.save_state(writer);
    } catch (const StateError& e) {
        unavailable_ = std::string("the board's state cannot be saved: ") + e.what();
        return;
    }
    std::vector<std::uint8_t> state = writer.take();
    state.shrink_to_fit(); // the ring's budget counts what is held
    if (!ring_.add({ here(), std::move(state) })) {
        unavailable_ = "a checkpoint of the board does not fit the memory given to reverse execution";
        return;
    }
    inputs_.drop_before(ring_.oldest()->at.inputs);
}

void ReverseExecution::restore(const Checkpoint& checkpoint)
{
    // Breakpoints and watches are the debugger's, not the board's: they stay as they are.
    const DebugPoints breakpoints = board_.cpu().debug_points(), watches = board_.bus().watches();
    StateReader reader(checkpoint.state);
    board_.load_state(reader);
    board_.cpu().debug_points() = breakpoints;
    board_.bus().watches() = watches;
    inputs_taken_ = checkpoint.at.inputs;
}

void ReverseExecution::run_to(const HistoryPosition& target, const ReplayAgent& agent)
{
    const auto stop = [&agent] { return agent.stopped; };
    board_.run_to_instruction(target.instructions, stop);
    if (!agent.stopped && target.time != NEVER && board_.now() < target.time)
        board_.run_until(target.time, stop);
}

bool ReverseExecution::replay_to(const HistoryPosition& target, const ReplayAgent& agent)
{
    for (;;) {
        const std::uint64_t next = inputs_taken_;
        const bool input_first = next < inputs_.end() && inputs_.at(next).at < target;
        run_to(input_first ? inputs_.at(next).at : target, agent);
        if (agent.stopped)
            return false;
        if (!input_first)
            return true;
        inputs_.at(next).apply();
        ++inputs_taken_;
    }
}

void ReverseExecution::search(const Checkpoint& from, const HistoryPosition& target, std::vector<Hit>& hits)
{
    ReplayAgent agent(*this, false);
    Replaying replaying(*this, agent, true);
    restore(from);
    replay_to(target, agent);
    hits = std::move(agent.hits);
}

void ReverseExecution::land(const HistoryPosition& target, bool settle)
{
    const Checkpoint* from = ring_.latest_before(target, true);
    if (!from)
        return;
    ReplayAgent agent(*this, false);
    Replaying replaying(*this, agent, false);
    restore(*from);
    replay_to(target, agent);
    if (settle)
        board_.enter_due_interrupt();
}

Halt ReverseExecution::history_start()
{
    if (const Checkpoint* oldest = ring_.oldest()) {
        ReplayAgent agent(*this, false);
        Replaying replaying(*this, agent, false);
        restore(*oldest);
    }
    back_at_newest();
    return { Halt::HISTORY_START };
}

// The events pending now that the board's own state does not schedule again are the host's.
void ReverseExecution::leave_newest()
{
    if (in_past() || ring_.size() == 0)
        return;
    StateWriter own;
    board_.save_state(own);
    Scheduler& scheduler = board_.scheduler();
    std::vector<Scheduler::Event> pending = scheduler.set_aside();
    StateReader reader(own.data());
    board_.load_state(reader);
    host_events_.clear();
    for (Scheduler::Event& event : pending) {
        if (!scheduler.pending(event.id))
            host_events_.push_back(std::move(event));
    }
}

void ReverseExecution::back_at_newest()
{
    if (in_past())
        return;
    for (Scheduler::Event& event : host_events_)
        board_.scheduler().at(event.when, std::move(event.fn));
    host_events_.clear();
}

Halt ReverseExecution::step_back()
{
    leave_newest();
    const HistoryPosition now = here();
    const Checkpoint* oldest = ring_.oldest();
    if (!oldest || now.instructions <= oldest->at.instructions)
        return history_start();
    land(end_of_instruction(now.instructions - 1), true);
    return { Halt::STEP };
}

Halt ReverseExecution::continue_back()
{
    leave_newest();
    const HistoryPosition now = here();
    HistoryPosition end = now;
    std::vector<Hit> hits;
    for (const Checkpoint* from = ring_.latest_before(now); from; from = ring_.latest_before(from->at)) {
        search(*from, end, hits);
        if (!hits.empty()) {
            // A watchpoint's hit is reported where it was met going forward, after the
            // access: gdb steps back over the instruction (ARM's watchpoints stop before
            // their access, it holds), so that it stops with the PC on the store and memory
            // holding the value from before it.
            const Hit last = hits.back();
            land(last.at, false);
            back_at_newest(); // a watchpoint's access just before here
            return last.halt;
        }
        end = from->at;
    }
    return history_start();
}

void ReverseExecution::return_to_newest()
{
    if (!in_past())
        return;
    {
        ReplayAgent agent(*this, false);
        Replaying replaying(*this, agent, false);
        replay_to(newest_, agent);
    }
    back_at_newest();
}

std::optional<Halt> ReverseExecution::replay(bool step)
{
    if (step) {
        const HistoryPosition target = end_of_instruction(here().instructions + 1);
        ReplayAgent agent(*this, false);
        Replaying replaying(*this, agent, false);
        replay_to(std::min(target, newest_), agent);
        if (newest_ < target) {
            // A step whose instruction history has not run yet is the live run's; one that
            // ends on the newest point ends there, as the live step that reached it did.
            if (newest_.instructions < target.instructions)
                return std::nullopt;
            return Halt { Halt::STEP };
        }
        board_.enter_due_interrupt();
        return Halt { Halt::STEP };
    }
    ReplayAgent agent(*this, true);
    Replaying replaying(*this, agent, true);
    board_.cpu().resume_past_breakpoint();
    if (!replay_to(newest_, agent))
        return agent.hits.front().halt;
    // The newest point may be a breakpoint's, which the run forward meets there.
    if (board_.cpu().debug_points().breakpoint_at(board_.pc()))
        return Halt { Halt::BREAKPOINT };
    return std::nullopt;
}

std::optional<Halt> ReverseExecution::replay_forward(bool step)
{
    std::optional<Halt> halt = replay(step);
    back_at_newest();
    return halt;
}

} // namespace board::debug
