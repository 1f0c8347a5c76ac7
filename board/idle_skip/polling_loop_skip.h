// Idle skipping's special case: a one-block ARM polling loop (see board/idle_loop.h),
// evaluated without running it, so that the skip goes on past changes of the values it
// reads (a timer's counter ticking) for as long as the loop's outcome stays the same.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "board/bus/bus.h"
#include "board/bus/scheduler.h"
#include "board/core/arm/decoded.h"
#include "board/core/arm/instruction_clock.h"
#include "board/core/arm/memory.h"
#include "board/core/registers.h"
#include "idle_loop.h"

namespace board::arm {

class PollingLoopSkip {
public:
    PollingLoopSkip(const Memory& memory, Bus& bus, Scheduler& scheduler)
        : memory_(memory)
        , bus_(bus)
        , scheduler_(scheduler)
    {
    }

    // The branch at `from`, taken back to `head`, closes a polling loop: returns true, with
    // the instructions of the passes that go round unchanged before `deadline` in
    // `skipped`. False when the loop is not one.
    bool try_skip(Decoded& branch, std::uint32_t head, std::uint32_t from, const Registers& regs,
        const InstructionClock& clock, Cycles deadline, std::uint64_t& skipped)
    {
        skipped = 0;
        if (branch.loop_kind == LoopKind::NEITHER || branch.loop_kind == LoopKind::COUNTING)
            return false; // known not to be one, at no cost
        return try_polling(branch, head, from, regs, clock, deadline, skipped);
    }
    void forget() // code was written
    {
        loops_.clear();
        last_ = nullptr;
    }

private:
    bool try_polling(Decoded& branch, std::uint32_t head, std::uint32_t from, const Registers& regs,
        const InstructionClock& clock, Cycles deadline, std::uint64_t& skipped);
    // The passes from `known` on that go round, evaluated one by one.
    std::uint64_t evaluate_passes(const PollingLoop& loop, std::uint32_t head, const Registers& regs,
        const InstructionClock& clock, Cycles now, std::uint64_t within, std::uint64_t known,
        std::uint64_t most);
    // What the loop's exit test tells of the passes from now: that the first `passes` go
    // round, and when `exact`, that the one after them leaves the loop.
    struct ExitPasses {
        std::uint64_t passes = 0;
        bool exact = false;
    };
    ExitPasses passes_before_exit(const PollingLoop& loop, const Registers& regs,
        const InstructionClock& clock, Cycles now, std::uint64_t most);
    const PollingLoop* loop_at(std::uint32_t head, std::uint32_t from)
    {
        const std::uint64_t key = (static_cast<std::uint64_t>(from) << 32) | head;
        if (!last_ || key != last_key_)
            look_up(key, head, from);
        return *last_ ? &**last_ : nullptr;
    }
    // Analyses the loop on its first lookup, and makes it the last one looked up.
    void look_up(std::uint64_t key, std::uint32_t head, std::uint32_t from);
    // The device register an exit test reads; nullptr when the address is memory or no
    // register. Memory and devices never move, so the last answer is kept.
    const Device* exit_device(const ExitTest& test, std::uint32_t& offset);

    const Memory& memory_;
    Bus& bus_;
    Scheduler& scheduler_;
    std::unordered_map<std::uint64_t, std::optional<PollingLoop>> loops_;
    // The last loop looked up (an idle screen goes round the same one or two), by key.
    std::uint64_t last_key_ = 0;
    const std::optional<PollingLoop>* last_ = nullptr;
    struct ExitDevice {
        std::uint32_t address = 0;
        unsigned width = 0; // 0: none looked up yet
        const Device* device = nullptr;
        std::uint32_t offset = 0;
    } exit_device_;
};

} // namespace board::arm
