/*
 * Carries contact changes of the two buttons, reported by index through a callback, to their port
 * G pins.
 */
#include "push_buttons.h"

#include "io_ports.h"

namespace board {

PushButtons::PushButtons(Services& services, IoPorts& ports)
    : ports_(ports)
    , contacts_(services.scheduler(), 2, [this](int contact) { contact_changed(contact); })
{
}

void PushButtons::release_all()
{
    release(Button::LEFT);
    release(Button::RIGHT);
}

void PushButtons::contact_changed(int contact)
{
    Button button = contact == 0 ? Button::LEFT : Button::RIGHT;
    // An open contact gives nullopt, not true: it drives no level.
    ports_.drive_pin(
        IoPorts::G, pin_of(button), contacts_.closed(contact) ? std::optional<bool>(false) : std::nullopt);
}

} // namespace board
