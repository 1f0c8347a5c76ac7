/*
 * Turns a press or release into an immediate change of the contact and, when a bounce time is set,
 * a run of scheduled changes that ends in the new state. Immediate and scheduled changes alike go
 * through set_closed, which calls the callback just for real changes. Event ids are kept per
 * contact, because a new press or release and the destructor cancel them and a snapshot stores
 * those still pending.
 */
#include "contact.h"

#include <algorithm>
#include <iterator>
#include <string>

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
    // The scheduled lambdas capture `this`, so their events must not outlive the object.
    for (int contact = 0; contact < count(); ++contact) {
        cancel_chatter(contact);
    }
}

bool Contacts::any_closed() const
{
    // Looks at the circuit's side: a pressed key in mid-bounce may count as open here.
    return std::find(closed_.begin(), closed_.end(), true) != closed_.end();
}

void Contacts::actuate(int contact, bool press)
{
    // at() throws on a bad contact number, which covers the unchecked indexing below. A repeated
    // press returns here without restarting the chatter.
    if (pressed_.at(contact) == press) {
        return;
    }
    pressed_[contact] = press;
    // Changes left over from the previous action could otherwise flip the contact back after this
    // one has settled.
    cancel_chatter(contact);
    set_closed(contact, press);
    if (bounce_ == 0) {
        return;
    }
    // With a bounce of 1000 cycles a press closes at 0, opens at 150, closes at 300 and so on,
    // opens at 800 and closes for good at 1000. CHATTER needs an even number of entries to end in
    // the new state.
    bool away = !press;
    for (double share : CHATTER) {
        Cycles when = scheduler_.now() + static_cast<Cycles>(share * static_cast<double>(bounce_));
        chatter_[contact].push_back(
            scheduler_.at(when, [this, contact, away] { set_closed(contact, away); }));
        away = !away;
    }
}

// The changes still to come, which are the last ones: the k-th change of a chatter goes
// away from the contact's pressed state when k is even.
void Contacts::save_state(StateWriter& out) const
{
    out.u64(bounce_);
    out.u32(static_cast<std::uint32_t>(count()));
    for (int contact = 0; contact < count(); ++contact) {
        out.boolean(pressed_[contact]);
        out.boolean(closed_[contact]);
        const std::vector<Scheduler::EventId>& chatter = chatter_[contact];
        // Ids of changes that have already run stay in the list, so the pending ones have to be
        // searched for.
        const auto first_pending = std::find_if(
            chatter.begin(), chatter.end(), [this](Scheduler::EventId id) { return scheduler_.pending(id); });
        out.u32(static_cast<std::uint32_t>(chatter.end() - first_pending));
        for (auto it = first_pending; it != chatter.end(); ++it) {
            out.boolean((it - chatter.begin()) % 2 == 0 ? !pressed_[contact] : pressed_[contact]);
            scheduler_.save_event(out, *it);
        }
    }
}

void Contacts::load_state(StateReader& in)
{
    bounce_ = in.u64();
    const std::uint32_t saved = in.u32();
    if (saved != static_cast<std::uint32_t>(count()))
        throw StateError("corrupt state: " + std::to_string(saved) + " contacts where there are "
            + std::to_string(count()));
    for (int contact = 0; contact < count(); ++contact) {
        pressed_[contact] = in.boolean();
        closed_[contact] = in.boolean();
        const std::uint32_t changes = in.u32();
        // One press schedules no more than CHATTER has entries, so a larger count is refused
        // before any event is created.
        if (changes > std::size(CHATTER))
            throw StateError("corrupt state: a chatter of " + std::to_string(changes) + " changes");
        chatter_[contact].clear();
        for (std::uint32_t k = 0; k < changes; ++k) {
            const bool closed = in.boolean();
            const Scheduler::EventId id
                = scheduler_.load_event(in, [this, contact, closed] { set_closed(contact, closed); });
            if (id != 0)
                chatter_[contact].push_back(id);
        }
    }
}

void Contacts::set_closed(int contact, bool closed)
{
    if (closed_[contact] == closed) {
        return;
    }
    // Stored before the callback runs, so that a callback asking closed() gets the new state.
    closed_[contact] = closed;
    changed_(contact);
}

void Contacts::cancel_chatter(int contact)
{
    for (Scheduler::EventId id : chatter_[contact]) {
        scheduler_.cancel(id);
    }
    chatter_[contact].clear();
}

} // namespace board
