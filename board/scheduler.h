// The virtual clock, counted in MCLK cycles, and the events devices schedule on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <utility>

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

    Cycles next_time() const { return events_.empty() ? NEVER : events_.begin()->first.first; }

    // Runs every event due at or before now; returns whether any ran.
    bool run_due();

    // Moves the clock forward; only the run loop calls this.
    void advance_to(Cycles t)
    {
        if (t > now_) {
            now_ = t;
        }
    }

private:
    Cycles now_ = 0;
    EventId next_id_ = 1;
    std::map<std::pair<Cycles, EventId>, std::function<void()>> events_;
    std::map<EventId, Cycles> times_;
};

}  // namespace board
