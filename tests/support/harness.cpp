/*
 * Drives a simulated board for tests: runs firmware functions, advances virtual time, feeds and
 * collects serial bytes, and captures register accesses. Construction already runs the image to
 * main, so calls start from there. Time and trace helpers all act on the one board, so each call
 * continues from the state the last one left.
 */
#include "harness.h"

#include <stdexcept>

#include "scenario/board_setup.h"

namespace test {

std::string firmware_elf()
{
    return S3CEV40_FIRMWARE_ELF;
}
std::string monitor_elf()
{
    return S3CEV40_MONITOR_ELF;
}
std::string assets_dir()
{
    return S3CEV40_ASSETS_DIR;
}

board::BoardConfig default_config()
{
    return scenario::default_board_config(firmware_elf());
}

Harness::Harness(board::BoardConfig config)
    : board_(std::make_unique<board::Board>(config))
{
    // Attached before the run to main, so bytes sent on the way there are collected too. The sink
    // holds this object's address, so the harness must not move while the board lives.
    board_->uart0().add_sink(
        [this](std::uint8_t byte, board::Cycles) { uart_output_ += static_cast<char>(byte); });
    board_->run_to_main();
}

std::uint32_t Harness::call(const std::string& function, const std::vector<std::uint32_t>& args)
{
    return board_->call(function, args);
}

void Harness::send_uart(const std::string& bytes)
{
    board_->input("uart", [&] { board_->uart0().send_to_board(bytes); });
}

board::Cycles Harness::ms(double milliseconds) const
{
    // 100 ms becomes 0.1 s here.
    return board_->cycles_from_seconds(milliseconds / 1000.0);
}

void Harness::run_for_cycles(board::Cycles cycles)
{
    board_->run_until(board_->now() + cycles);
}

void Harness::run_for_ms(double milliseconds)
{
    run_for_cycles(ms(milliseconds));
}

void Harness::record_during(const std::function<void()>& fn)
{
    board::Trace& trace = board_->trace();
    // Drops earlier accesses, so only those made by fn remain.
    trace.clear();
    trace.set_recording(true);
    fn();
    trace.set_recording(false);
}

std::vector<board::MmioAccess> Harness::accesses_during(const std::function<void()>& fn)
{
    record_during(fn);
    // Copied out before the trace is cleared.
    std::vector<board::MmioAccess> accesses = board_->trace().recorded();
    board_->trace().clear();
    return accesses;
}

std::vector<std::pair<std::string, std::uint32_t>> Harness::register_writes_during(
    const std::function<void()>& fn)
{
    record_during(fn);
    auto writes = board_->trace().writes();
    board_->trace().clear();
    return writes;
}

std::string Harness::read_string(std::uint32_t address, std::size_t max)
{
    std::string text;
    for (std::size_t i = 0; i < max; ++i) {
        // Byte by byte, so nothing past the terminator is read; without one, max characters come
        // back.
        char c = static_cast<char>(board_->read_bytes(address + static_cast<std::uint32_t>(i), 1)[0]);
        if (c == '\0')
            break;
        text += c;
    }
    return text;
}

void Harness::write_string(std::uint32_t address, const std::string& text)
{
    std::vector<std::uint8_t> bytes(text.begin(), text.end());
    // The terminator makes "KIWI" take five bytes.
    bytes.push_back(0);
    board_->write_bytes(address, bytes);
}

} // namespace test
