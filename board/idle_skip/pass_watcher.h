// Idle skipping through whole loop passes. From the head of a loop (the target of a taken
// backward branch) the watcher follows the next pass as the core runs it: the stores it
// makes, and its device reads, which must be side-effect free (the device can peek them).
// A pass that comes back to the head with every register and flag as they were, memory as
// it found it and no device written is in a steady state: every later pass does the same
// until a value it reads may change (a device's next_change) or an event is due, so the
// clock may jump over the whole passes before that, counting their instructions.
#pragma once

#include <cstdint>
#include <vector>

#include "access_observer.h"
#include "board/bus/bus.h"
#include "board/bus/scheduler.h"
#include "board/core/cpu.h"
#include "board/core/registers.h"
#include "skip_try.h"
#include "skipped_core.h"

namespace board {

class PassWatcher : public AccessObserver {
public:
    // Memory is read through `memory`, the core's registers, count and accesses through `core`.
    PassWatcher(const Cpu& memory, SkippedCore& core, Bus& bus, Scheduler& scheduler)
        : memory_(memory)
        , core_(core)
        , bus_(bus)
        , scheduler_(scheduler)
    {
    }

    bool watching() const { return watching_; }
    std::uint32_t head() const { return head_; }
    // Watches the pass that starts now at `head`.
    void start(std::uint32_t head);
    // The watched pass is back at its head: stops watching, and tells how many whole
    // steady passes from now end by `deadline` (none when the pass was not steady).
    SkipTry end(Cycles deadline);
    // Whether the watched pass has run or stored too much to be worth watching to its end.
    bool too_long() const;
    // Stops watching (the run ended, an exception, code was written, or given up).
    void abandon();

    void device_read(std::uint32_t address, unsigned width) override;
    void device_write() override { fail(); }

private:
    // What a read in the watched pass saw: its instruction's index in the pass, and the
    // earliest time the value may change.
    struct DeviceRead {
        std::uint64_t index;
        Cycles change;
    };

    void fail();
    bool memory_unchanged() const;
    // Whole passes of `length` instructions from now that end by the deadline and in which
    // every device read still sees the value it saw in the watched pass.
    std::uint64_t steady_passes(std::uint64_t length, Cycles deadline) const;

    const Cpu& memory_;
    SkippedCore& core_;
    Bus& bus_;
    Scheduler& scheduler_;
    bool watching_ = false;
    bool failed_ = false;
    std::uint32_t head_ = 0;
    arm::Registers start_;
    std::uint64_t start_instructions_ = 0;
    std::vector<DeviceRead> reads_;
    mutable std::vector<std::uint64_t> order_; // memory_unchanged's: word address, store index
};

} // namespace board
