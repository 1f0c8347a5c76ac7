// Boots the firmware image on a virtual board for a test, and gives the test the board,
// function calls by symbol, the serial line and the register trace.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "board/board.h"

namespace test {

std::string firmware_elf();
std::string monitor_elf();
std::string assets_dir();
// The board set-up that s3cev40-sim uses: monitor, firmware and the screen bitmaps.
board::BoardConfig default_config();

class Harness {
public:
    // Loads the image and runs the monitor's reset until main is reached (main itself
    // does not run); calls then run on the monitor's SVC stack.
    explicit Harness(board::BoardConfig config = default_config());

    board::Board& board() { return *board_; }
    std::uint32_t call(const std::string& function, const std::vector<std::uint32_t>& args = {});
    std::uint32_t symbol(const std::string& name) const { return board_->symbol_or_throw(name); }

    // Serial port 0: what the firmware sent, and bytes sent to it.
    const std::string& uart_output() const { return uart_output_; }
    void clear_uart_output() { uart_output_.clear(); }
    void send_uart(const std::string& bytes);

    void run_for_ms(double ms);
    void run_for_cycles(board::Cycles cycles);
    board::Cycles ms(double milliseconds) const;

    // Device accesses (reads and writes) made while `fn` runs, in order.
    std::vector<board::MmioAccess> accesses_during(const std::function<void()>& fn);
    // Writes of device registers made while `fn` runs, in order (name, value).
    std::vector<std::pair<std::string, std::uint32_t>> register_writes_during(
        const std::function<void()>& fn);

    // A string in firmware memory, up to its NUL (at most max bytes).
    std::string read_string(std::uint32_t address, std::size_t max = 4096);
    // Places `text` and a NUL at `address`.
    void write_string(std::uint32_t address, const std::string& text);

private:
    // Runs `fn` with the trace recording into a cleared buffer; the caller clears it.
    void record_during(const std::function<void()>& fn);

    std::unique_ptr<board::Board> board_;
    std::string uart_output_;
};

} // namespace test
