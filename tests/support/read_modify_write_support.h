// For tests of read-modify-writes of registers that interrupt handlers also update: the
// times at which a driver call reads a register, and an IRQ handler that ORs bits into one.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "harness.h"
#include "placed_handler.h"

namespace test {

// An IRQ handler placed in free SDRAM that ORs bits into a device register by
// read-modify-write (as the scale emulator's button handler does with TCON and INTMSK),
// acknowledges its source and counts its entries.
class OrIntoRegisterHandler : public PlacedHandler {
public:
    static constexpr std::uint32_t ADDRESS = 0x0c090000;
    static constexpr std::uint32_t COUNTER = ADDRESS + COUNTER_OFFSET;
    static constexpr std::uint32_t I_ISPC = 0x01e00024;

    // push {r0, r1}; ldr r0, =reg; ldr r1, [r0]; ldr r0, =bits; orr r1, r1, r0;
    // ldr r0, =reg; str r1, [r0]; ldr r0, =I_ISPC; ldr r1, =ack; str r1, [r0];
    // ldr r0, =counter; ldr r1, [r0]; add r1, r1, #1; str r1, [r0]; pop {r0, r1};
    // subs pc, lr, #4
    OrIntoRegisterHandler(board::Board& board, std::uint32_t reg, std::uint32_t bits, std::uint32_t ack)
        : PlacedHandler(board, ADDRESS,
            { 0xe92d0003, 0xe59f0034, 0xe5901000, 0xe59f0030, 0xe1811000, 0xe59f0024, 0xe5801000, 0xe59f0024,
                0xe59f1024, 0xe5801000, 0xe59f0020, 0xe5901000, 0xe2811001, 0xe5801000, 0xe8bd0003,
                0xe25ef004, reg, bits, I_ISPC, ack, COUNTER })
    {
    }
};

// Times, from the start of the call, of the reads of `reg` that `function` makes.
inline std::vector<board::Cycles> read_times(
    Harness& h, const char* reg, const std::string& function, const std::vector<std::uint32_t>& args)
{
    board::Cycles start = h.board().now();
    std::vector<board::Cycles> times;
    for (const board::MmioAccess& access : h.accesses_during([&] { h.call(function, args); })) {
        if (!access.write && access.name != nullptr && std::string(access.name) == reg) {
            times.push_back(access.when - start);
        }
    }
    return times;
}

} // namespace test
