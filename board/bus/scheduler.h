// The virtual clock, counted in MCLK cycles, and the events devices schedule on it.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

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

private:
    Cycles now_ = 0;
    Cycles event_time_ = 0;
    bool in_event_ = false;
    EventId next_id_ = 1;
    struct Event {
        Cycles when;
        EventId id;
        std::function<void()> fn;
        bool after(const Event& other) const
        {
            return when != other.when ? when > other.when : id > other.id;
        }
    };
    // The pending events, latest first: the next one is at the back. A board has a
    // handful pending at a time, so a sorted vector beats a tree.
    std::vector<Event> events_;
};

} // namespace board
