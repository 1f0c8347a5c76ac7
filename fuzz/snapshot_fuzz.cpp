// libFuzzer target: board states as a snapshot file carries them. A snapshot's checksum
// catches accidents, not a file made to look right, so the state itself must be read
// safely: each input changes a real state (a sale's board a second in) in one place,
// overwriting bytes there or cutting it short, and loads the result into a board. The load
// must either refuse with a StateError, leaving the board as it was, or succeed, after
// which the board runs on for a few virtual milliseconds without a fault of the host.
//
// The input: a 4-byte offset, a byte of flags, then the bytes written at the offset. The
// offset falls anywhere in the state, or with flag bit 1 in its first 4 KB (the scheduler
// and the core), with bit 2 among the devices after memory; bit 0 cuts the state short
// there.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "board/board.h"
#include "scenario/board_setup.h"

namespace {

board::Board& fuzzed_board()
{
    static board::Board board(scenario::default_board_config());
    return board;
}

struct RealState {
    std::vector<std::uint8_t> bytes;
    std::size_t devices_from = 0; // where the first device's part begins
};

// The state of a board that has booted and drawn its first screen.
const RealState& real_state()
{
    static const RealState state = [] {
        board::Board board(scenario::default_board_config());
        board.run_until(board.cycles_from_seconds(1.0));
        board::StateWriter out;
        board.save_state(out);
        RealState real { out.take(), 0 };
        const std::string& first = board.devices().front()->name();
        const auto at = std::search(real.bytes.begin(), real.bytes.end(), first.begin(), first.end());
        if (at == real.bytes.end())
            std::abort();
        real.devices_from = static_cast<std::size_t>(at - real.bytes.begin());
        return real;
    }();
    return state;
}

std::vector<std::uint8_t> changed_state(const std::uint8_t* data, std::size_t size)
{
    const RealState& real = real_state();
    std::vector<std::uint8_t> state = real.bytes;
    if (size < 5)
        return state;
    std::uint32_t value = 0;
    std::memcpy(&value, data, 4);
    std::size_t offset = value % state.size();
    if (data[4] & 2)
        offset = value % std::min<std::size_t>(4096, state.size());
    else if (data[4] & 4)
        offset = real.devices_from + value % (state.size() - real.devices_from);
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
