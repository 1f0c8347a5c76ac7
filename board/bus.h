// Routes the core's accesses to device registers to the device models, traces them and
// reports accesses to addresses no model knows.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "device.h"
#include "services.h"
#include "trace.h"

namespace board {

class Bus {
public:
    using PcReader = std::function<std::uint32_t()>;
    Bus(Services& services, Trace& trace, PcReader pc)
        : services_(services)
        , trace_(trace)
        , pc_(std::move(pc))
    {
    }

    void attach(Device& device) { devices_.push_back(&device); }

    std::uint32_t read(std::uint32_t address, unsigned width);
    void write(std::uint32_t address, unsigned width, std::uint32_t value);

    // The device register at an address, for idle-loop evaluation; nullptr if none.
    Device* device_at(std::uint32_t address, std::uint32_t& offset) const;

private:
    void unknown(std::uint32_t address, unsigned width, bool write, std::uint32_t value);
    void check_clock(const Device& device);

    Services& services_;
    Trace& trace_;
    PcReader pc_;
    std::vector<Device*> devices_;
};

} // namespace board
