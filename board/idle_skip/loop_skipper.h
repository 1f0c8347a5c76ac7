// Idle skipping through whole loop passes. At the head of a loop (the target of a taken
// backward branch) the skipper watches the next pass as the core runs it: the stores it
// makes, and its device reads, which must be side-effect free (the device can peek them).
// A pass that comes back to the head with every register and flag as they were, memory as
// it found it and no device written is in a steady state: every later pass does the same
// until a value it reads may change (a device's next_change) or an event is due. The
// clock then jumps over the whole passes before that, counting their instructions.
#pragma once

#include <cstdint>
#include <vector>

#include "board/bus/bus.h"
#include "board/bus/scheduler.h"
#include "board/core/arm/decoded.h"
#include "board/core/arm/instruction_clock.h"
#include "board/core/arm/memory.h"
#include "board/core/registers.h"

namespace board::arm {

// The core's count of executed instructions, as it stands while an instruction runs.
class InstructionCounter {
public:
    virtual std::uint64_t executed() const = 0;

protected:
    ~InstructionCounter() = default;
};

class LoopSkipper : public AccessObserver {
public:
    LoopSkipper(Memory& memory, Bus& bus, Scheduler& scheduler, const InstructionCounter& counter)
        : memory_(memory)
        , bus_(bus)
        , scheduler_(scheduler)
        , counter_(counter)
    {
    }

    // A taken branch backwards to `head`, about to run. Ends the watched pass if this is
    // its head and returns the instructions that whole steady passes before `deadline`
    // take (0 for none); otherwise may start watching the pass from here.
    std::uint64_t at_loop_head(Decoded& branch, std::uint32_t head, const Registers& regs,
        const InstructionClock& clock, Cycles deadline);
    // While no pass is watched, a loop backing off lets one more pass go by unwatched:
    // true when this one does.
    bool waits_out_back_off(Decoded& branch)
    {
        if (watching_ || branch.loop_wait == 0)
            return false;
        --branch.loop_wait;
        return true;
    }
    // Stops watching (the run ended, an exception, code was written).
    void abandon();
    bool watching() const { return watching_; }
    // Stops watching a pass that cannot be steady, and backs off its loop.
    void give_up();

    void device_read(std::uint32_t address, unsigned width) override;
    void device_write() override { fail(); }

private:
    // What a read in the watched pass saw: its instruction's index in the pass, and the
    // earliest time the value may change.
    struct DeviceRead {
        std::uint64_t index;
        Cycles change;
    };

    void start(Decoded& branch, std::uint32_t head, const Registers& regs);
    void fail();
    bool memory_unchanged() const;
    std::uint64_t steady_passes(std::uint64_t length, const InstructionClock& clock, Cycles deadline) const;
    static void back_off(Decoded& branch);

    Memory& memory_;
    Bus& bus_;
    Scheduler& scheduler_;
    const InstructionCounter& counter_;
    bool watching_ = false;
    bool failed_ = false;
    std::uint32_t head_ = 0;
    Decoded* branch_ = nullptr; // the branch whose loop is watched
    Registers start_;
    std::uint64_t start_instructions_ = 0;
    std::vector<DeviceRead> reads_;
    mutable std::vector<std::uint64_t> order_; // memory_unchanged's: word address, store index
};

} // namespace board::arm
