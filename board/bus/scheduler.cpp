#include "scheduler.h"

#include <algorithm>

namespace board {

Scheduler::EventId Scheduler::at(Cycles when, std::function<void()> fn)
{
    if (when < now_) {
        when = now_;
    }
    EventId id = next_id_++;
    Event event { when, id, std::move(fn) };
    // The first event (from the back) that comes after the new one: the new one goes
    // just behind it in the vector, nearer the back.
    auto place
        = std::find_if(events_.rbegin(), events_.rend(), [&](const Event& e) { return e.after(event); });
    events_.insert(place.base(), std::move(event));
    return id;
}

void Scheduler::cancel(EventId id)
{
    auto it = std::find_if(events_.begin(), events_.end(), [id](const Event& e) { return e.id == id; });
    if (it != events_.end()) {
        events_.erase(it);
    }
}

bool Scheduler::run_due()
{
    bool ran = false;
    while (!events_.empty() && events_.back().when <= now_) {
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

} // namespace board
