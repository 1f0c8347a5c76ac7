// What a polling loop reads, as either core gives it: memory through the core's own
// read (Cpu::read_memory), device registers through their models' side-effect-free peek.
// Times are counted in instructions from now, and placed in cycles by the core's timing.
#pragma once

#include <cstdint>

#include "board/bus/bus.h"
#include "board/bus/device.h"
#include "board/core/cpu.h"
#include "idle_loop.h"
#include "instruction_timing.h"

namespace board {

class LoopReads final : public LoopMemory {
public:
    LoopReads(const Cpu& memory, Bus& bus, const InstructionTiming& timing, Cycles now)
        : memory_(memory)
        , bus_(bus)
        , timing_(timing)
        , now_(now)
    {
    }

    bool peek(std::uint32_t address, unsigned width, Cycles index, std::uint32_t& value,
        Cycles& next_change) override;

private:
    const Cpu& memory_;
    Bus& bus_;
    const InstructionTiming& timing_;
    Cycles now_;
    // The device register last read (a loop reads the same one pass after pass).
    std::uint32_t device_address_ = 0xffffffff;
    Device* device_ = nullptr;
    std::uint32_t offset_ = 0;
};

} // namespace board
