// The board's two push buttons: each one, while pressed, connects its pin to ground (left
// PG6, right PG7); released, the pin is left to its pull-up. With the pins configured as
// external interrupts 6 and 7, the ports model turns their edges into EXTINTPND flags and
// the shared EINT4567 request.
#pragma once

#include "board/bus/services.h"
#include "contact.h"

namespace board {

class IoPorts;

class PushButtons {
public:
    enum class Button { LEFT, RIGHT };
    static constexpr int LEFT_PIN = 6, RIGHT_PIN = 7;

    PushButtons(Services& services, IoPorts& ports);

    void press(Button button) { contacts_.press(index(button)); }
    void release(Button button) { contacts_.release(index(button)); }
    void release_all();
    bool is_down(Button button) const { return contacts_.pressed(index(button)); }
    // Contact bounce on every press and release, for this long (0: clean contacts).
    void set_bounce(Cycles duration) { contacts_.set_bounce(duration); }

    // For a snapshot: the contacts, held or bouncing.
    void save_state(StateWriter& out) const { contacts_.save_state(out); }
    void load_state(StateReader& in) { contacts_.load_state(in); }

    static int pin_of(Button button) { return button == Button::LEFT ? LEFT_PIN : RIGHT_PIN; }

private:
    static int index(Button button) { return button == Button::LEFT ? 0 : 1; }
    void contact_changed(int contact);

    IoPorts& ports_;
    Contacts contacts_;
};

} // namespace board
