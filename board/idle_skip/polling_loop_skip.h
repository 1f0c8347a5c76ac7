// Idle skipping's one-block polling loops (idle_loop.h) for both cores: the loop found
// once for its head and branch, and its passes evaluated without running them, so that
// the skip goes on past changes of the values it reads (a timer's counter ticking) for as
// long as the loop's outcome stays the same.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>

#include "board/bus/bus.h"
#include "board/bus/scheduler.h"
#include "board/core/cpu.h"
#include "idle_loop.h"
#include "instruction_timing.h"
#include "skip_try.h"

namespace board {

class PollingLoopSkip {
public:
    // The loop's code and memory are read through `memory`, its device registers on `bus`.
    PollingLoopSkip(const Cpu& memory, Bus& bus)
        : memory_(memory)
        , bus_(bus)
    {
    }

    // The polling loop from `head` to its branch back at `from`, run with this CPSR;
    // nullptr when it is not one. Each loop is analysed once.
    const PollingLoop* find(std::uint32_t cpsr, std::uint32_t head, std::uint32_t from)
    {
        if (!runs_as_arm_words(cpsr, head) || from - head >= MAX_LOOP_BYTES)
            return nullptr;
        const std::uint64_t key = (static_cast<std::uint64_t>(from) << 32) | head;
        if (!last_ || key != last_key_)
            look_up(key, head, from);
        return *last_ ? &**last_ : nullptr;
    }

    // A polling loop about to start a pass at `head`: the core's sixteen registers and
    // CPSR, its timing from `now`, and whether the core times a whole block at its start
    // (every read of a pass at the pass's start).
    struct Loop {
        const PollingLoop& polling;
        std::uint32_t head = 0;
        const std::uint32_t* registers = nullptr;
        std::uint32_t cpsr = 0;
        const InstructionTiming& timing;
        Cycles now = 0;
        bool block_timed = false;
    };
    // The passes that go round unchanged and end by `deadline`, their instructions skipped.
    SkipTry skip(const Loop& loop, Cycles deadline);
    void forget() // code was written
    {
        loops_.clear();
        last_ = nullptr;
    }

private:
    // The longest loop body looked at.
    static constexpr std::uint32_t MAX_LOOP_BYTES = 256;

    // What the loop's exit test tells of the passes from now: that the first `passes` go
    // round, and when `exact`, that the one after them leaves the loop.
    struct ExitPasses {
        std::uint64_t passes = 0;
        bool exact = false;
    };
    ExitPasses passes_before_exit(const Loop& loop, std::uint64_t most);
    // The passes from `known` on that go round, evaluated one by one.
    std::uint64_t evaluate_passes(const Loop& loop, std::uint64_t known, std::uint64_t most);
    // Analyses the loop on its first lookup, and makes it the last one looked up.
    void look_up(std::uint64_t key, std::uint32_t head, std::uint32_t from);
    // The device register an exit test reads; nullptr when the address is memory or no
    // register. Memory and devices never move, so the last answer is kept.
    const Device* exit_device(const ExitTest& test, std::uint32_t& offset);

    const Cpu& memory_;
    Bus& bus_;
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

} // namespace board
