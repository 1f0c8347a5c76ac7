// libFuzzer target: board states as a snapshot file carries them. A snapshot's checksum
// catches accidents, not a file made to look right, so the state itself must be read
// safely: each input changes a real state (a sale's board a second in) in one place,
// overwriting bytes there or cutting it short, and loads the result into a board. The load
// must either refuse with a StateError, leaving the board as it was, or succeed, after
// which the board runs on for a few virtual milliseconds without a fault of the host.
//
// The input: a 4-byte offset into the state, a byte of flags (bit 0: cut the state short
// at the offset), then the bytes written at the offset.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "board/board.h"
#include "scenario/board_setup.h"

namespace {

board::Board& fuzzed_board()
{
    static board::Board board(scenario::default_board_config());
    return board;
}

// The state of a board that has booted and drawn its first screen.
const std::vector<std::uint8_t>& real_state()
{
    static const std::vector<std::uint8_t> state = [] {
        board::Board board(scenario::default_board_config());
        board.run_until(board.cycles_from_seconds(1.0));
        board::StateWriter out;
        board.save_state(out);
        return out.take();
    }();
    return state;
}

std::vector<std::uint8_t> changed_state(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> state = real_state();
    if (size < 5)
        return state;
    std::uint32_t offset = 0;
    std::memcpy(&offset, data, 4);
    offset %= static_cast<std::uint32_t>(state.size());
    const bool cut = data[4] & 1;
    const std::size_t length = std::min(size - 5, state.size() - offset);
    std::memcpy(state.data() + offset, data + 5, length);
    if (cut)
        state.resize(offset);
    return state;
}

std::vector<std::uint8_t> saved(const board::Board& board)
{
    board::StateWriter out;
    board.save_state(out);
    return out.take();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    board::Board& board = fuzzed_board();
    const std::vector<std::uint8_t> state = changed_state(data, size);
    const std::vector<std::uint8_t> before = saved(board);
    try {
        board::StateReader in(state);
        board.load_state(in);
    } catch (const board::StateError&) {
        if (saved(board) != before)
            std::abort(); // a refused state changed the board
        return 0;
    }
    board.run_until(board.now() + board.cycles_from_seconds(0.005));
    return 0;
}
