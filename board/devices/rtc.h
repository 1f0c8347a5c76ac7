// Real-time clock (placeholder until the clock model lands: every access is reported).
#pragma once

#include "../device.h"
#include "../services.h"

namespace board {

class RealTimeClock : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d70040;
    explicit RealTimeClock(Services& services) : Device(services, "real-time clock", BASE, 0x50) {}
    const char* register_name(std::uint32_t) const override { return nullptr; }
    std::uint32_t read(std::uint32_t, unsigned) override { return 0; }
    void write(std::uint32_t, unsigned, std::uint32_t) override {}
};

}  // namespace board
