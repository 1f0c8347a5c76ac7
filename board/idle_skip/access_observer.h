// What a core tells the pass watcher (pass_watcher.h) of the accesses of a watched pass:
// every store with the bytes it overwrites, and the device accesses, told before they
// happen.
#pragma once

#include <cstdint>
#include <vector>

namespace board {

class AccessObserver {
public:
    struct Store {
        std::uint32_t address, old;
        unsigned width;
    };
    virtual ~AccessObserver() = default;
    virtual void device_read(std::uint32_t address, unsigned width) = 0;
    virtual void device_write() = 0;
    std::vector<Store> stores;
};

} // namespace board
