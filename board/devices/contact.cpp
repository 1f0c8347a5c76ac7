/*
 * Turns presses and releases into changes of the closed state, the first at once and, with bounce,
 * more through scheduled events.
 */
#include "contact.h"

#include <algorithm>

namespace board {

Contacts::Contacts(Scheduler& scheduler, int count, Changed changed)
    : scheduler_(scheduler)
    , changed_(std::move(changed))
    , pressed_(count, false)
    , closed_(count, false)
    , chatter_(count)
{
}

Contacts::~Contacts()
{
    // Pending events hold this object's address and must not outlive it.
    for (int contact = 0; contact < count(); ++contact) {
        cancel_chatter(contact);
    }
}

bool Contacts::any_closed() const
{
    return std::find(closed_.begin(), closed_.end(), true) != closed_.end();
}

void Contacts::actuate(int contact, bool press)
{
    if (pressed_.at(contact) == press) {
        return;
    }
    pressed_[contact] = press;
    // Left in place, flips from the previous press or release would mix with those of this one.
    cancel_chatter(contact);
    set_closed(contact, press);
    if (bounce_ == 0) {
        return;
    }
    // A press with bounce 1000 closes at 0, opens at 150, closes at 300, and so on until it closes
    // at 1000.
    bool away = !press;
    for (double share : CHATTER) {
        Cycles when = scheduler_.now() + static_cast<Cycles>(share * static_cast<double>(bounce_));
        chatter_[contact].push_back(
            scheduler_.at(when, [this, contact, away] { set_closed(contact, away); }));
        away = !away;
    }
}

void Contacts::set_closed(int contact, bool closed)
{
    if (closed_[contact] == closed) {
        return;
    }
    closed_[contact] = closed;
    changed_(contact);
}

void Contacts::cancel_chatter(int contact)
{
    // Ids of events that have already run stay in the list, so cancel has to accept them.
    for (Scheduler::EventId id : chatter_[contact]) {
        scheduler_.cancel(id);
    }
    chatter_[contact].clear();
}

} // namespace board
