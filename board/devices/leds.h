// The board's two LEDs on PB9 and PB10: lit while the pin is an output driving 0.
#pragma once

#include "io_ports.h"

namespace board {

class Leds {
public:
    static constexpr int COUNT = 2;
    explicit Leds(const IoPorts& ports)
        : ports_(ports)
    {
    }
    bool lit(int led) const
    {
        int pin = led == 0 ? 9 : 10;
        return ports_.is_output(IoPorts::B, pin) && !ports_.pin_level(IoPorts::B, pin);
    }

private:
    const IoPorts& ports_;
};

} // namespace board
