// Routes the core's accesses to device registers to the device models, traces them and
// reports accesses to addresses no model knows.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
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

    std::uint32_t read(std::uint32_t address, unsigned width);
    void write(std::uint32_t address, unsigned width, std::uint32_t value);

    // The device register at an address, for idle-loop evaluation; nullptr if none.
    Device* device_at(std::uint32_t address, std::uint32_t& offset) const;

    // Watches on device registers: an access that matches ends the core's slice after
    // its instruction, and the hit waits here for the board.
    DebugPoints& watches() { return watches_; }
    std::optional<WatchHit> take_watch_hit();
    // How a hit ends the core's run (after the access's instruction).
    void set_watch_stop(std::function<void()> stop) { watch_stop_ = std::move(stop); }

private:
    void unknown(std::uint32_t address, unsigned width, bool write, std::uint32_t value);
    void check_clock(const Device& device);
    void check_watch(std::uint32_t address, unsigned width, std::uint32_t value, bool write);

    // Device lookup by 4 KB block: for each 16 MB area, a table of the device that covers
    // each of its blocks (SHARED when more than one does, and then the list is searched).
    static constexpr unsigned BLOCK_BITS = 12, AREA_BITS = 24;
    static constexpr std::uint32_t BLOCKS_PER_AREA = 1u << (AREA_BITS - BLOCK_BITS);
    using BlockTable = std::array<Device*, BLOCKS_PER_AREA>;
    Device* search(std::uint32_t address) const;
    void claim(std::uint32_t block, Device& device);

    Device* look_up(std::uint32_t address, std::uint32_t& offset) const;

    // The last registers looked up, by address (a polling loop reads the same few again and
    // again, and a lookup asks the device whether the register exists).
    struct Known {
        std::uint32_t address = 0;
        std::uint32_t offset = 0;
        Device* device = nullptr;
        bool valid = false;
    };
    static constexpr std::uint32_t KNOWN = 16;
    mutable std::array<Known, KNOWN> known_ {};

    Services& services_;
    Trace& trace_;
    PcReader pc_;
    std::vector<Device*> devices_;
    std::array<std::unique_ptr<BlockTable>, 1u << (32 - AREA_BITS)> areas_ {};
    DebugPoints watches_;
    std::optional<WatchHit> watch_hit_;
    std::function<void()> watch_stop_;
};

} // namespace board
