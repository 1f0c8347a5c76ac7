/*
 * Keeps the pending events in one sorted vector, latest first, so the next to run is popped off
 * the back. New and reloaded events both go in through insert, which holds the order by time and
 * then by id. A load must restore the clock and next id first, because load_event checks each
 * saved event against them.
 */
#include "scheduler.h"

#include <algorithm>

namespace board {

Scheduler::EventId Scheduler::at(Cycles when, std::function<void()> fn)
{
    if (when < now_) {
        when = now_;
    }
    EventId id = next_id_++;
    insert({ when, id, std::move(fn) });
    return id;
}

void Scheduler::insert(Event event)
{
    // The first event (from the back) that comes after the new one: the new one goes
    // just behind it in the vector, nearer the back.
    auto place
        = std::find_if(events_.rbegin(), events_.rend(), [&](const Event& e) { return e.after(event); });
    // With 30, 20 and 10 pending, a new event at 20 has a higher id than the old one, so the
    // search stops at 30 and the new one runs after the old 20. With no later event it goes to the
    // front.
    events_.insert(place.base(), std::move(event));
}

std::vector<Scheduler::Event>::const_iterator Scheduler::find(EventId id) const
{
    return std::find_if(events_.begin(), events_.end(), [id](const Event& e) { return e.id == id; });
}

bool Scheduler::pending(EventId id) const
{
    return find(id) != events_.end();
}

void Scheduler::cancel(EventId id)
{
    auto it = find(id);
    if (it != events_.end()) {
        events_.erase(it);
    }
}

bool Scheduler::run_due()
{
    bool ran = false;
    while (!events_.empty() && events_.back().when <= now_) {
        // The event leaves the vector before its function runs, since that function may schedule
        // or cancel events; one it adds for the current time runs in this same loop.
        Event event = std::move(events_.back());
        events_.pop_back();
        event_time_ = event.when;
        in_event_ = true;
        event.fn();
        in_event_ = false;
        ran = true;
    }
    return ran;
}

void Scheduler::save_state(StateWriter& out) const
{
    out.section("scheduler");
    out.u64(now_);
    out.u64(next_id_);
}

void Scheduler::load_state(StateReader& in)
{
    in.section("scheduler");
    now_ = in.u64();
    next_id_ = in.u64();
    if (next_id_ == 0)
        throw StateError("corrupt state: the scheduler's next event id is 0");
    event_time_ = now_;
    in_event_ = false;
    events_.clear();
}

void Scheduler::save_event(StateWriter& out, EventId id) const
{
    auto it = find(id);
    if (id == 0 || it == events_.end()) {
        out.u64(0);
        return;
    }
    out.u64(id);
    out.u64(it->when);
}

Scheduler::EventId Scheduler::load_event(StateReader& in, std::function<void()> fn)
{
    const EventId id = in.u64();
    if (id == 0)
        return 0;
    const Cycles when = in.u64();
    if (when < now_ || id >= next_id_ || pending(id))
        throw StateError("corrupt state: event " + std::to_string(id) + " at cycle " + std::to_string(when)
            + " does not fit the clock at cycle " + std::to_string(now_) + " and next id "
            + std::to_string(next_id_));
    insert({ when, id, std::move(fn) });
    return id;
}

void Scheduler::put_back(std::vector<Event> aside)
{
    for (Event& event : aside) {
        // An event the load scheduled again under the same id stays, and the copy set aside is
        // dropped.
        if (!pending(event.id))
            insert(std::move(event));
    }
}

} // namespace board
