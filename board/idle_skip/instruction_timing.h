// How a core times the instructions it is about to run, counted from now: what idle
// skipping needs to place a skipped pass's reads in time and to fit passes before a
// deadline: the fixed timing's clock (both cores), or under cycle timing the pass that just
// ran repeated (our interpreter).
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "board/bus/scheduler.h"
#include "board/core/instruction_clock.h"

namespace board {

class InstructionTiming {
public:
    // Cycles from now until instruction `index` (0: the next one) starts.
    virtual Cycles time_until(std::uint64_t index) const = 0;
    // The first instruction that starts at least `cycles` from now.
    virtual std::uint64_t first_starting_after(Cycles cycles) const = 0;
    // How many instructions end (the next one may start) within `cycles` from now.
    virtual std::uint64_t instructions_within(Cycles cycles) const = 0;
    // Whether passes of `length` instructions from now can be timed: a timing that repeats
    // the pass that ran knows only passes of its length.
    virtual bool times_passes_of(std::uint64_t length) const
    {
        (void)length;
        return true;
    }

protected:
    ~InstructionTiming() = default;
};

// The fixed timing's clock, with its fraction of a cycle (both cores).
class ClockTiming final : public InstructionTiming {
public:
    explicit ClockTiming(const InstructionClock& clock)
        : clock_(clock)
    {
    }
    Cycles time_until(std::uint64_t index) const override { return clock_.time_until(index); }
    std::uint64_t first_starting_after(Cycles cycles) const override
    {
        return clock_.first_starting_after(cycles);
    }
    std::uint64_t instructions_within(Cycles cycles) const override
    {
        return clock_.instructions_within(cycles);
    }

private:
    const InstructionClock& clock_;
};

// Instructions that repeat the pass that just ran, each costing what it cost there: the
// timing of a loop whose instructions differ in cost (cycle timing), from its head. Before
// a pass is set, or after one too long to keep, no instruction fits in any time, so no
// pass is skipped.
class PassTiming final : public InstructionTiming {
public:
    static constexpr std::size_t MOST_INSTRUCTIONS = 4096;

    // A new pass, its instructions' cycles to be added one by one.
    void start() { prefix_.assign(1, 0); }
    void add(Cycles cycles)
    {
        if (!prefix_.empty() && prefix_.size() <= MOST_INSTRUCTIONS)
            prefix_.push_back(prefix_.back() + cycles);
        else
            prefix_.clear();
    }
    // No pass to repeat.
    void clear() { prefix_.clear(); }
    bool has_pass() const { return prefix_.size() > 1; }
    bool times_passes_of(std::uint64_t length) const override
    {
        return has_pass() && length == this->length();
    }

    Cycles time_until(std::uint64_t index) const override
    {
        if (!has_pass())
            return 0;
        return index / length() * period() + prefix_[index % length()];
    }
    std::uint64_t first_starting_after(Cycles cycles) const override
    {
        if (!has_pass())
            return 0;
        const Cycles rest = cycles % period();
        const auto at = std::lower_bound(prefix_.begin(), prefix_.end(), rest);
        return cycles / period() * length() + static_cast<std::uint64_t>(at - prefix_.begin());
    }
    std::uint64_t instructions_within(Cycles cycles) const override
    {
        if (!has_pass())
            return 0;
        const Cycles rest = cycles % period();
        const auto after = std::upper_bound(prefix_.begin(), prefix_.end() - 1, rest);
        return cycles / period() * length() + static_cast<std::uint64_t>(after - prefix_.begin()) - 1;
    }

private:
    std::uint64_t length() const { return prefix_.size() - 1; }
    Cycles period() const { return prefix_.back(); }
    // Cycles from the pass's start to the start of each instruction, and to its end.
    std::vector<Cycles> prefix_;
};

// The cycles of each of the last instructions a core ran, for idle skipping to time the
// pass that just ran from the entries since its loop head (LoggedPassTiming).
class CycleLog {
public:
    static constexpr std::size_t SIZE = 8192; // more than a pass kept (PassTiming)
    void add(Cycles cycles) { entries_[count_++ % SIZE] = static_cast<std::uint32_t>(cycles); }
    void replace_last(Cycles cycles) { entries_[(count_ - 1) % SIZE] = static_cast<std::uint32_t>(cycles); }
    // Entries added so far; entry `index` stays readable until SIZE more are added.
    std::uint64_t count() const { return count_; }
    Cycles at(std::uint64_t index) const { return entries_[index % SIZE]; }

private:
    std::array<std::uint32_t, SIZE> entries_ {};
    std::uint64_t count_ = 0;
};

// The pass that ran from a loop head to now, read from a cycle log when a skipper first
// asks: a core that logs every instruction's cycles builds a pass only when one is tried.
class LoggedPassTiming final : public InstructionTiming {
public:
    static constexpr std::uint64_t NO_PASS = UINT64_MAX;

    // The pass of the log's entries from `start` to its end (NO_PASS: none).
    void select(const CycleLog& log, std::uint64_t start)
    {
        log_ = &log;
        start_ = start;
        built_ = false;
    }
    Cycles time_until(std::uint64_t index) const override { return pass().time_until(index); }
    std::uint64_t first_starting_after(Cycles cycles) const override
    {
        return pass().first_starting_after(cycles);
    }
    std::uint64_t instructions_within(Cycles cycles) const override
    {
        return pass().instructions_within(cycles);
    }
    bool times_passes_of(std::uint64_t length) const override { return pass().times_passes_of(length); }

private:
    const PassTiming& pass() const
    {
        if (!built_) {
            built_ = true;
            pass_.clear();
            const std::uint64_t end = log_ ? log_->count() : 0;
            if (start_ != NO_PASS && start_ <= end && end - start_ <= PassTiming::MOST_INSTRUCTIONS) {
                pass_.start();
                for (std::uint64_t i = start_; i < end; ++i)
                    pass_.add(log_->at(i));
            }
        }
        return pass_;
    }

    const CycleLog* log_ = nullptr;
    std::uint64_t start_ = NO_PASS;
    mutable bool built_ = false;
    mutable PassTiming pass_;
};

} // namespace board
