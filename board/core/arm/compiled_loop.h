// A one-block ARM loop (straight code from its head to a conditional branch back to it)
// taken apart once into steps whose registers, immediates and shifts are already out of
// the instruction words, and run pass after pass without the interpreter's work between
// instructions. Only data processing that neither reads nor writes PC, word and byte
// loads and stores, and branches forward inside the block qualify. A load or store that needs more than plain
// memory (a device, a page holding code, a watch, an abort) ends the run before it, for the interpreter.
//
// Every instruction a pass comes to counts, whatever its condition, and a run stops
// before a pass that might not end by its deadline, so it counts its instructions exactly.
// Under cycle timing a loop compiled with the access costs also prices each step as it
// runs, and a run stops before a pass whose instructions might not all start before the
// deadline, as priced at the dearest memory for its loads and stores.
#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "core.h"
#include "cycle_costs.h"
#include "decoded.h"

namespace board::arm {

class CompiledLoop {
public:
    // The loop from `head` to the branch at `from`; nullopt when it does not qualify.
    static std::optional<CompiledLoop> compile(
        std::uint32_t head, std::uint32_t from, const Memory& memory, const AccessCosts* costs = nullptr);

    std::uint32_t instructions() const { return static_cast<std::uint32_t>(steps_.size()) + 1; }

    // Runs from the head for at most `most` instructions: whole passes, and the last one
    // up to a load or store the interpreter must run. Returns the instructions run and
    // puts where execution goes on (the head, that load or store, or past the branch) in
    // `next`.
    std::uint64_t run(Core& core, std::uint64_t most, std::uint32_t& next) const;
    // The same for a loop compiled with `costs`, adding each instruction's cycles to
    // `spent` and starting a pass only when the cycles its instructions might take before
    // the branch leave `spent` below `room`.
    std::uint64_t run_timed(Core& core, const AccessCosts& costs, std::uint64_t most, std::int64_t room,
        std::int64_t& spent, std::uint32_t& next) const;

    struct Step;
    // Returns the steps to go on by (1, or a forward branch's), or 0: not run, the
    // interpreter must.
    using StepFunction = std::uint32_t (*)(Core& core, const Step& step);
    struct Step {
        StepFunction run = nullptr;
        std::uint32_t value = 0; // the immediate operand, the transfer's offset, the branch's steps
        std::uint8_t cond = 0;
        std::uint8_t d = 0, n = 0, m = 0, s = 0; // registers
        std::uint8_t amount = 0; // an immediate shift's
        bool rotated = false; // an immediate operand's rotation sets the shifter's carry
    };

private:
    // Prices the steps (`words`) and the closing branch; false when one cannot be.
    bool price(const std::vector<std::uint32_t>& words, std::uint32_t branch, const AccessCosts& costs);
    // The cycles of the first `steps` steps that do not vary, with the registers as they are.
    std::int64_t constant_cycles(const Core& core, const AccessCosts& costs, std::size_t steps) const;
    // A run of a loop without branches whose steps never vary: passes of one cost.
    std::uint64_t run_constant(Core& core, const AccessCosts& costs, std::uint64_t most, std::int64_t room,
        std::int64_t constant, std::int64_t& spent, std::uint32_t& next) const;

    std::uint32_t head_ = 0;
    std::uint32_t branch_condition_ = 0;
    bool branches_ = false; // a step branches forward
    std::vector<Step> steps_; // every instruction but the branch
    // Compiled with costs: each step's and the branch's (taken: passed, its refill in it),
    // and the most a pass's steps may take.
    std::vector<InstructionCost> costs_;
    std::vector<std::uint8_t> varies_; // each step's: priced as it runs, or once a run
    bool varies_any_ = false;
    // The steps that do not vary: the cycles of those without data accesses, and the
    // others, whose data memory a run's registers decide.
    std::int64_t constant_code_ = 0;
    std::vector<std::uint32_t> invariant_data_;
    InstructionCost branch_cost_;
    std::int64_t most_pass_cycles_ = 0;
};

// The compiled loops of a core, by head and branch; a branch's entry notes the loops that
// do not qualify, so they are looked at once.
class CompiledLoops {
public:
    const CompiledLoop* find(Decoded& branch, std::uint32_t head, std::uint32_t from, const Memory& memory,
        const AccessCosts* costs = nullptr);
    void forget() { loops_.clear(); } // code was written

private:
    std::unordered_map<std::uint64_t, CompiledLoop> loops_;
};

} // namespace board::arm
