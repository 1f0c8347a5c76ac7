// Breakpoints and watches as a debugger sets them, kept beside the core and the bus that
// consult them (never patched into memory).
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

namespace board {

enum class WatchKind { WRITE, READ, ACCESS };

// A watched access: where, how wide, the value read or written, and which way.
struct WatchHit {
    std::uint32_t address; // the first byte of the access inside the watch (what gdb is told)
    unsigned width;
    std::uint32_t value;
    bool write;
    WatchKind kind;
};

// Breakpoint addresses and watched ranges.
class DebugPoints {
public:
    void add_breakpoint(std::uint32_t address) { breakpoints_.insert(address); }
    void remove_breakpoint(std::uint32_t address) { breakpoints_.erase(address); }
    bool breakpoint_at(std::uint32_t address) const
    {
        return !breakpoints_.empty() && breakpoints_.count(address) != 0;
    }

    bool has_breakpoints() const { return !breakpoints_.empty(); }
    // Whether a breakpoint lies at an address from `first` to `last`, both included.
    bool breakpoint_between(std::uint32_t first, std::uint32_t last) const
    {
        for (std::uint32_t address : breakpoints_) {
            if (address >= first && address <= last)
                return true;
        }
        return false;
    }

    void add_watch(std::uint32_t address, std::uint32_t size, WatchKind kind);
    void remove_watch(std::uint32_t address, std::uint32_t size, WatchKind kind);
    bool has_watches() const { return !watches_.empty(); }
    // The watch an access of `width` bytes at `address` triggers, if any.
    std::optional<WatchHit> match(
        std::uint32_t address, unsigned width, std::uint32_t value, bool write) const;

    void clear()
    {
        breakpoints_.clear();
        watches_.clear();
    }

private:
    struct Watch {
        std::uint32_t address, size;
        WatchKind kind;
    };
    std::unordered_set<std::uint32_t> breakpoints_;
    std::vector<Watch> watches_;
};

// Sees every instruction the core is about to run (profiles, interrupt traces); only a
// core timed by instructions reports them.
class FlowObserver {
public:
    virtual ~FlowObserver() = default;
    virtual void instruction(std::uint32_t pc) = 0;
};

// The access that made the last run stop for a data or prefetch abort.
struct FaultAccess {
    std::uint32_t address;
    unsigned width;
    bool write;
    bool fetch;
};

} // namespace board
