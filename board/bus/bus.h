// Routes the core's accesses to device registers to the device models, traces them and
// reports accesses to addresses no model knows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "debug_points.h"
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

    // Devices are attached before the first access and never move.
    void attach(Device& device);
    const std::vector<Device*>& devices() const { return devices_; }

    std::uint32_t read(std::uint32_t address, unsigned width);
    void write(std::uint32_t address, unsigned width, std::uint32_t value);
    // An instruction fetch of `width` bytes from an address outside every device window,
    // where the core found no memory: traced as a read and reported as a fetch.
    void fetch_from_nowhere(std::uint32_t address, unsigned width) { unknown(address, width, "fetch", 0); }

    // The device register at an address, for idle-loop evaluation; nullptr if none.
    Device* device_at(std::uint32_t address, std::uint32_t& offset) const
    {
        const Known& known = known_at(address);
        offset = known.offset;
        return known.device;
    }

    // Watches on device registers: an access that matches ends the core's slice after
    // its instruction, and the hit waits here for the board.
    DebugPoints& watches() { return watches_; }
    std::optional<WatchHit> take_watch_hit();
    // How a hit ends the core's run (after the access's instruction).
    void set_watch_stop(std::function<void()> stop) { watch_stop_ = std::move(stop); }

private:
    // `access` is "read", "write" or "fetch".
    void unknown(std::uint32_t address, unsigned width, const char* access, std::uint32_t value);
    void check_clock(const Device& device, std::uint32_t gate)
    {
        if (gate != 0 && !services_.clock_on(gate))
            report_clock_off(device);
    }
    __attribute__((noinline, cold)) void report_clock_off(const Device& device);
    void check_watch(std::uint32_t address, unsigned width, std::uint32_t value, bool write);

    Device* search(std::uint32_t address) const;
    struct Known;
    const Known& known_at(std::uint32_t address) const
    {
        const Known& known = known_[(address >> 2) % KNOWN];
        return known.valid && known.address == address ? known : learn(address);
    }
    // Looks the register up and remembers it.
    const Known& learn(std::uint32_t address) const;
    Device* look_up(std::uint32_t address, std::uint32_t& offset, const char*& name) const;

    // The last registers looked up, by address (a polling loop reads the same few again and
    // again, and a lookup asks the device whether the register exists, and its name).
    struct Known {
        std::uint32_t address = 0;
        std::uint32_t offset = 0;
        Device* device = nullptr;
        const char* name = nullptr; // the register's, for the trace
        std::uint32_t gate = 0; // the device's clock gate
        bool valid = false;
    };
    static constexpr std::uint32_t KNOWN = 16;
    mutable std::array<Known, KNOWN> known_ {};

    Services& services_;
    Trace& trace_;
    PcReader pc_;
    std::vector<Device*> devices_;
    DebugPoints watches_;
    std::optional<WatchHit> watch_hit_;
    std::function<void()> watch_stop_;
};

} // namespace board
