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

#include "bus.h"
#include "device.h"
#include "scheduler.h"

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

// The earliest time at or after `now` at which a read of the test's device register fails
// the test, as the device model foresees it (NEVER: not before the next event); nullopt
// when the address is unaligned, holds no device, or the device cannot tell.
std::optional<Cycles> first_read_leaving(const ExitTest& test, const Bus& bus, Cycles now);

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

    // The loop's test when it has that form, with its address for these registers.
    std::optional<ExitTest> exit_test(const CoreRegisters& regs) const;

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
