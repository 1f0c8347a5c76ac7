// A memory-mapped device model: its registers, what a read returns and what a write does.
#pragma once

#include <cstdint>
#include <string>

#include "registers.h"
#include "scheduler.h"
#include "state.h"

namespace board {

class Services;

// A test on a register's value: (value & mask) == value when `equal`, != otherwise.
struct ReadCondition {
    std::uint32_t mask = 0;
    std::uint32_t value = 0;
    bool equal = true;
    bool holds(std::uint32_t read) const { return ((read & mask) == value) == equal; }
};

class Device {
public:
    Device(Services& services, std::string name, std::uint32_t base, std::uint32_t size)
        : services_(services)
        , name_(std::move(name))
        , base_(base)
        , size_(size)
    {
    }
    virtual ~Device() = default;
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    const std::string& name() const { return name_; }
    std::uint32_t base() const { return base_; }
    std::uint32_t size() const { return size_; }

    // The device's registers, one row each (offset from base(), name, reset value, access,
    // width), for the bus, debuggers and tests to walk.
    virtual RegisterTable register_table() const { return {}; }
    // The register's name at this offset, or nullptr when there is none: the bus then
    // reports the access as unknown and never calls read or write for it. From the table,
    // unless the device answers for offsets the table does not list (a window of aliases).
    virtual const char* register_name(std::uint32_t offset) const { return register_table().name(offset); }
    virtual std::uint32_t read(std::uint32_t offset, unsigned width) = 0;
    virtual void write(std::uint32_t offset, unsigned width, std::uint32_t value) = 0;
    // What the chip's reset pin does to the device: registers back to their reset values,
    // work in progress dropped and its scheduled events cancelled. What lies outside the
    // chip (a key held down, a battery-kept calendar) stays as it is.
    virtual void reset() = 0;

    // The device's whole state for a snapshot: its registers, the work in progress and its
    // pending events (Scheduler::save_event). load_state reads it back once the scheduler
    // has loaded its own, schedules those events again, and calls no service that reports
    // or requests: the state it loads already holds what they did. Throws StateError.
    virtual void save_state(StateWriter& out) const = 0;
    virtual void load_state(StateReader& in) = 0;

    // The CLKCON bit that gates the device's clock, 0 for a device always clocked. While
    // it is off the device does not run, and the bus reports accesses to it.
    virtual std::uint32_t clock_gate() const { return 0; }
    // CLKCON changed: a device that stopped for want of its clock may go on.
    virtual void clocks_changed() { }

    // Idle-loop support. peek gives, without side effects, what a read at time `at` would
    // return provided no event fires before then; it returns false for registers whose
    // read has side effects (a FIFO pop, clear-on-read). next_change gives the earliest
    // time after `after` at which such a read may return another value without any event
    // firing (a free-running counter's next tick); NEVER when only events and writes
    // change it.
    virtual bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const
    {
        (void)offset;
        (void)width;
        (void)at;
        (void)value;
        return false;
    }
    virtual Cycles next_change(std::uint32_t offset, Cycles after) const
    {
        (void)offset;
        (void)after;
        return NEVER;
    }
    // For a register whose reads follow a known law until the next event (a counter): sets
    // `at` to the earliest time at or after `after` at which a read returns a value meeting
    // `condition`, NEVER when none does before an event or a write, and returns true.
    // False when the device cannot tell.
    virtual bool first_read_meeting(
        std::uint32_t offset, Cycles after, const ReadCondition& condition, Cycles& at) const
    {
        (void)offset;
        (void)after;
        (void)condition;
        (void)at;
        return false;
    }

protected:
    Services& services() const { return services_; }

private:
    Services& services_;
    std::string name_;
    std::uint32_t base_;
    std::uint32_t size_;
};

} // namespace board
