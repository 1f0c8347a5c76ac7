// Idle skipping: a block that branches back to its own start, whose instructions only load
// (from device registers or memory), compute and compare, and carry nothing from one pass
// to the next, is a polling loop. Every pass then behaves the same until a value it reads
// changes, so the board can work out in advance how many passes will go round unchanged
// and advance the clock over them, exactly as if they had run.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "board/bus/bus.h"
#include "board/bus/device.h"
#include "board/bus/scheduler.h"

namespace board {

// What one pass of the loop reads, seen at a given time.
class LoopMemory {
public:
    virtual ~LoopMemory() = default;
    // The value a read at `at` returns, and the earliest time after `at` at which it may
    // read differently without an event; false when the read cannot be predicted.
    virtual bool peek(
        std::uint32_t address, unsigned width, Cycles at, std::uint32_t& value, Cycles& next_change)
        = 0;
};

struct CoreRegisters {
    std::array<std::uint32_t, 16> r {};
    std::uint32_t cpsr = 0;
};

// A loop whose passes each load one value from a fixed address and go round while it
// meets a fixed test, nothing else deciding: load, optional AND with a constant, compare
// or test with a constant, branch back on equal or not equal.
struct ExitTest {
    std::uint32_t address = 0;
    unsigned width = 4;
    ReadCondition goes_round;
};

// The earliest time at or after `now` at which a read of the test's device register, at
// `offset` of `device`, fails the test, as the device model foresees it (NEVER: not before
// the next event); nullopt when the address is unaligned or the device cannot tell.
inline std::optional<Cycles> first_read_leaving(
    const ExitTest& test, const Device& device, std::uint32_t offset, Cycles now)
{
    if (test.address % test.width != 0)
        return std::nullopt;
    ReadCondition leaves = test.goes_round;
    leaves.equal = !leaves.equal;
    Cycles at = NEVER;
    if (!device.first_read_meeting(offset, now, leaves, at))
        return std::nullopt;
    return at;
}

// When a loop's passes run, in one unit of time (MCLK cycles, or instructions counted from
// now): pass p starts at `origin + p * length`, its instructions `step` apart (0 when the
// core times a whole block at its start).
struct PassTimes {
    Cycles origin = 0;
    Cycles length = 0;
    Cycles step = 0;
};

// Whether the code at `head`, run with this CPSR, is ARM words, the only code analyze
// reads: a Thumb loop (or a head off a word boundary) is never one.
bool runs_as_arm_words(std::uint32_t cpsr, std::uint32_t head);

class PollingLoop {
public:
    // Decodes the block of `words` at `address`; nullopt when it is not a polling loop.
    static std::optional<PollingLoop> analyze(std::uint32_t address, const std::vector<std::uint32_t>& words);

    std::size_t instructions() const { return words_.size(); }

    // Evaluates one pass starting at `at` whose instructions run `step` cycles apart (0 when
    // the core times a whole block at its start): whether it branches back to the start,
    // and the earliest time any value it read may change.
    bool evaluate(const CoreRegisters& regs, LoopMemory& memory, Cycles at, Cycles step, bool& loops_again,
        Cycles& next_change) const;

    // The first pass that may read a value changing at `t`: the first whose last
    // instruction runs at or after it.
    std::uint64_t first_pass_reading_at(const PassTimes& times, Cycles t) const;
    // The passes before `most` that go round, from pass `passes` (known to) on: each pass
    // evaluated stands for the passes after it that read before a value it read may change
    // (a change at or after `end` is not looked at).
    std::uint64_t passes_going_round(const CoreRegisters& regs, LoopMemory& memory, const PassTimes& times,
        Cycles end, std::uint64_t passes, std::uint64_t most) const;

    // The loop's test when it has that form, with its address for these registers.
    std::optional<ExitTest> exit_test(const CoreRegisters& regs) const { return exit_test(regs.r.data()); }
    // The same from the sixteen registers r0..r15.
    std::optional<ExitTest> exit_test(const std::uint32_t* registers) const;

private:
    struct TestForm {
        std::uint32_t base = 0; // register holding the address, before the offset
        std::uint32_t offset = 0;
        ExitTest test;
    };
    static std::optional<TestForm> test_form(const std::vector<std::uint32_t>& words);

    std::uint32_t address_ = 0;
    std::optional<TestForm> test_form_;
    std::vector<std::uint32_t> words_;
    std::vector<std::uint8_t> kinds_; // each word's instruction class, found once by analyze
};

} // namespace board
