// UART0: line, control, FIFO and modem registers, 16-byte receive and transmit FIFOs, and
// bytes that leave and arrive at the bit rate MCLK / (16 x (UBRDIV0 + 1)).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "../device.h"
#include "../services.h"
#include "interrupt_controller.h"

namespace board {

class Uart : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d00000;
    static constexpr std::size_t FIFO_SIZE = 16;
    using Sink = std::function<void(std::uint8_t byte, Cycles when)>;

    explicit Uart(Services& services);

    const char* register_name(std::uint32_t offset) const override;
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;

    // Bytes from the far end of the line: they arrive one frame after another.
    void send_to_board(const std::string& bytes);
    // Called for every byte the firmware transmits, when its stop bit has gone out.
    void add_sink(Sink sink) { sinks_.push_back(std::move(sink)); }
    // Bytes still travelling towards the board.
    std::size_t incoming_pending() const { return incoming_.size() + (rx_busy_ ? 1 : 0); }
    // Length of one frame (start, data, parity and stop bits) in MCLK cycles.
    Cycles frame_cycles() const;
    bool transmitter_idle() const { return !tx_busy_ && tx_fifo_.empty(); }

private:
    std::size_t fifo_capacity() const { return (ufcon_ & 1) ? FIFO_SIZE : 1; }
    std::uint32_t status_fifo() const;
    std::uint32_t status_tx_rx() const;
    void start_transmit();
    void transmit_done();
    void start_receive();
    void receive_done();

    std::uint32_t ulcon_ = 0, ucon_ = 0, ufcon_ = 0, umcon_ = 0, ubrdiv_ = 0;
    std::uint32_t uerstat_ = 0;
    std::deque<std::uint8_t> tx_fifo_, rx_fifo_;
    bool tx_busy_ = false;
    Scheduler::EventId tx_event_ = 0, rx_event_ = 0;
    std::uint8_t tx_shift_ = 0;
    std::deque<std::uint8_t> incoming_;
    bool rx_busy_ = false;
    std::uint8_t rx_shift_ = 0;
    std::vector<Sink> sinks_;
};

} // namespace board
