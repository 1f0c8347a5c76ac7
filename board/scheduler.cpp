/*
 * Keeps the events in a map ordered by time and then id, with a second map from id to time so that
 * cancel() can rebuild the key. Both maps must change together.
 */
#include "scheduler.h"

namespace board {

Scheduler::EventId Scheduler::at(Cycles when, std::function<void()> fn)
{
    if (when < now_) {
        when = now_;
    }
    EventId id = next_id_++;
    events_.emplace(std::make_pair(when, id), std::move(fn));
    times_.emplace(id, when);
    return id;
}

void Scheduler::cancel(EventId id)
{
    auto it = times_.find(id);
    if (it == times_.end()) {
        return;
    }
    events_.erase(std::make_pair(it->second, id));
    times_.erase(it);
}

bool Scheduler::run_due()
{
    bool ran = false;
    while (!events_.empty() && events_.begin()->first.first <= now_) {
        // Taken out before it runs, so its function may schedule or cancel events freely.
        auto node = events_.extract(events_.begin());
        times_.erase(node.key().second);
        event_time_ = node.key().first;
        in_event_ = true;
        node.mapped()();
        in_event_ = false;
        ran = true;
    }
    return ran;
}

} // namespace board
