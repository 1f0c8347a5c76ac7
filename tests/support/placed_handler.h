// An IRQ handler that a test writes into free SDRAM as machine code (its assembly in the
// comment of each user). It counts its entries in a RAM word of its own.
#pragma once

#include <cstdint>
#include <vector>

#include "board/board.h"

namespace test {

class PlacedHandler {
public:
    static constexpr std::uint32_t COUNTER_OFFSET = 0x100;

    PlacedHandler(board::Board& board, std::uint32_t address, const std::vector<std::uint32_t>& code)
        : board_(board)
        , counter_(address + COUNTER_OFFSET)
    {
        for (std::size_t i = 0; i < code.size(); ++i) {
            board.write_u32(address + 4 * static_cast<std::uint32_t>(i), code[i]);
        }
        board.write_u32(counter_, 0);
    }

    std::uint32_t entries() { return board_.read_u32(counter_); }

private:
    board::Board& board_;
    std::uint32_t counter_;
};

} // namespace test
