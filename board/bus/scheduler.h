// The virtual clock, counted in MCLK cycles, and the events devices schedule on it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "state.h"

namespace board {

using Cycles = std::uint64_t;
constexpr Cycles NEVER = UINT64_MAX;

class Scheduler {
public:
    using EventId = std::uint64_t;

    Cycles now() const { return now_; }

    // Schedules fn to run at `when` (not before now). Events at the same time run in the
    // order they were scheduled, so runs are deterministic.
    EventId at(Cycles when, std::function<void()> fn);
    EventId after(Cycles delay, std::function<void()> fn) { return at(now_ + delay, std::move(fn)); }
    void cancel(EventId id);

    Cycles next_time() const { return events_.empty() ? NEVER : events_.back().when; }

    // The core runs in basic blocks, so an event runs at the first block boundary at or
    // after its time. Inside an event this is the time it was scheduled for (elsewhere,
    // now): a device that chains events (one byte after another, one timer period after
    // another) schedules from here, so its timeline does not drift.
    Cycles event_time() const { return in_event_ ? event_time_ : now_; }

    // Runs every event due at or before now; returns whether any ran.
    bool run_due();

    // Moves the clock forward; only the run loop calls this.
    void advance_to(Cycles t)
    {
        if (t > now_) {
            now_ = t;
        }
    }
    void advance_by(Cycles cycles) { now_ += cycles; }

    // Snapshots. The scheduler saves its clock and its next id; a load drops every pending
    // event, and each device then schedules its own again (load_event) at the time and with
    // the id it had, so that events due at the same time keep their order.
    void save_state(StateWriter& out) const;
    void load_state(StateReader& in);
    // A device's event: its id and time, or id 0 when it is not pending (0, or run already).
    void save_event(StateWriter& out, EventId id) const;
    // Schedules fn as the event saved there; returns its id, 0 for none. Throws StateError
    // for an event before the clock, an id not handed out yet, or one that is pending.
    EventId load_event(StateReader& in, std::function<void()> fn);
    bool pending(EventId id) const;

    struct Event {
        Cycles when;
        EventId id;
        std::function<void()> fn;
        bool after(const Event& other) const
        {
            return when != other.when ? when > other.when : id > other.id;
        }
    };
    // Around a load that may be refused: the pending events, set aside before it; after the
    // old state has been loaded again, put_back restores those it did not schedule again
    // (the host's, such as the release of a key that gdb's monitor pressed).
    std::vector<Event> set_aside() { return std::move(events_); }
    void put_back(std::vector<Event> aside);

private:
    void insert(Event event);
    std::vector<Event>::const_iterator find(EventId id) const;

    Cycles now_ = 0;
    Cycles event_time_ = 0;
    bool in_event_ = false;
    EventId next_id_ = 1;
    // The pending events, latest first: the next one is at the back. A board has a
    // handful pending at a time, so a sorted vector beats a tree.
    std::vector<Event> events_;
};

} // namespace board
