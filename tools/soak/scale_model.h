// The scale emulator as the checker models it: each accepted press of a push button puts
// a load drawn from the 32-bit shift register on an empty scale or takes the load off;
// a press within a second of the last accepted one is discarded.
#pragma once

#include <cstdint>

namespace soak {

class ScaleModel {
public:
    // The generator's state after start-up: seeded with 0x11112222 and stepped once.
    ScaleModel() { step(); }

    // A press at `seconds` of virtual time; returns true if the firmware takes it.
    bool press(double seconds)
    {
        if (seconds - last_accepted_ < LOCK_SECONDS)
            return false;
        last_accepted_ = seconds;
        if (load_ == 0) {
            load_ = static_cast<std::uint16_t>(step());
            put_on_ = true;
        } else {
            load_ = 0;
            put_on_ = false;
        }
        return true;
    }

    // The reading once the ramp has ended (Q10 kilograms), and whether the last accepted
    // press put goods on (the LEDs are lit then).
    std::uint16_t settled() const { return static_cast<std::uint16_t>(load_ >> 4); }
    bool put_on() const { return put_on_; }
    // Goods on the scale: the next accepted press takes them off.
    bool loaded() const { return load_ != 0; }
    // True when a press at `seconds` is too close to the end of the lock to tell.
    bool ambiguous(double seconds) const
    {
        double gap = seconds - last_accepted_;
        return gap >= LOCK_SECONDS - MARGIN && gap < LOCK_SECONDS + MARGIN;
    }

private:
    static constexpr double LOCK_SECONDS = 1.0;
    static constexpr double MARGIN = 0.1;

    std::uint32_t step()
    {
        std::uint32_t taps = (num_ >> 31) ^ (num_ >> 21) ^ (num_ >> 1) ^ num_;
        num_ = (num_ << 1) | (~taps & 1u);
        return num_;
    }

    std::uint32_t num_ = 0x11112222;
    std::uint16_t load_ = 0;
    bool put_on_ = false;
    double last_accepted_ = -10.0;
};

} // namespace soak
