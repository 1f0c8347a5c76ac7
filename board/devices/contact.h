// Switch contacts of the board's keys and buttons: what the user does with each one
// (pressed or not) and what the circuit sees (closed or open). A clean contact closes and
// opens exactly when pressed and released; with bounce set, each press and release
// chatters for that long before the contact settles, in a fixed pattern so that runs
// stay deterministic.
#pragma once

#include <functional>
#include <vector>

#include "board/bus/scheduler.h"
#include "board/bus/state.h"

namespace board {

class Contacts {
public:
    // `changed` runs after every change of a contact's closed state.
    using Changed = std::function<void(int contact)>;

    Contacts(Scheduler& scheduler, int count, Changed changed);
    ~Contacts();
    Contacts(const Contacts&) = delete;
    Contacts& operator=(const Contacts&) = delete;

    int count() const { return static_cast<int>(pressed_.size()); }
    // Pressing a pressed contact or releasing a released one changes nothing.
    void press(int contact) { actuate(contact, true); }
    void release(int contact) { actuate(contact, false); }
    bool pressed(int contact) const { return pressed_.at(contact); }
    bool closed(int contact) const { return closed_.at(contact); }
    bool any_closed() const;

    // How long each later press and release bounces; 0 for clean contacts.
    void set_bounce(Cycles duration) { bounce_ = duration; }
    Cycles bounce() const { return bounce_; }

    // When, as a share of the bounce time, the contact changes after the press or
    // release itself: away from its new state, back, away, ... and back for good at 1.
    static constexpr double CHATTER[] = { 0.15, 0.3, 0.45, 0.6, 0.8, 1.0 };

    // For a snapshot: the bounce time, each contact pressed and closed, and the changes of
    // its chatter still to come (StateError on a state of another number of contacts).
    void save_state(StateWriter& out) const;
    void load_state(StateReader& in);

private:
    void actuate(int contact, bool press);
    void set_closed(int contact, bool closed);
    void cancel_chatter(int contact);

    Scheduler& scheduler_;
    Changed changed_;
    Cycles bounce_ = 0;
    std::vector<bool> pressed_, closed_;
    // The chatter of each contact's last press or release: its changes' events, in order.
    std::vector<std::vector<Scheduler::EventId>> chatter_;
};

} // namespace board
