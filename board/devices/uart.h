// UART0: line, control, FIFO and modem registers, 16-byte receive and transmit FIFOs (one
// holding register each way in non-FIFO mode), bytes that leave and arrive at the bit rate
// MCLK / (16 x (UBRDIV0 + 1)), and the interrupt requests:
// - receive (URXD0): in FIFO mode when the receive FIFO fills to its trigger level
//   (UFCON0 bits 5..4: 4, 8, 12 or 16 bytes), in non-FIFO mode for every byte; with the
//   time-out enabled (UCON0 bit 7) also when bytes wait below the trigger level and no
//   more arrive for three frame times;
// - transmit (UTXD0): in FIFO mode when the transmit FIFO empties to its trigger level
//   (UFCON0 bits 7..6: 0, 4, 8 or 12 bytes), in non-FIFO mode when the holding register
//   empties;
// - error (UERR01): on an overrun, with UCON0 bit 6 set. A byte that arrives with the
//   holding register (non-FIFO mode) or the FIFO full overwrites the last byte received.
// Pulse-type requests come when their condition becomes true; level-type ones (UCON0 bits
// 8 and 9) stand while it holds. Receive and transmit modes other than interrupt or
// polling (DMA), break, loop-back, infrared mode and automatic flow control are reported
// and not modelled.
//
// The UART runs only while CLKCON gives it its clock, and reaches the line only through
// port E's pins: PE1 as TxD0 and PE2 as RxD0.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "board/bus/device.h"
#include "board/bus/services.h"
#include "interrupt_controller.h"

namespace board {

class Uart : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01d00000;
    static constexpr std::uint32_t SIZE = 0x2c;
    static constexpr std::size_t FIFO_SIZE = 16;
    static constexpr std::uint32_t CLOCK_GATE = 1u << 8; // CLKCON
    using Sink = std::function<void(std::uint8_t byte, Cycles when)>;
    using PinCheck = std::function<bool()>;

    explicit Uart(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;
    std::uint32_t clock_gate() const override { return CLOCK_GATE; }
    void clocks_changed() override;

    // Whether the pins connect the UART to the line; without checks, both always do.
    void connect_pins(PinCheck txd, PinCheck rxd);

    // Bytes from the far end of the line: they arrive one frame after another.
    void send_to_board(const std::string& bytes);
    // Called for every byte the firmware transmits, when its stop bit has gone out.
    void add_sink(Sink sink) { sinks_.push_back(std::move(sink)); }
    // While muted the sinks hear nothing: a debugger re-running the past sends no byte twice.
    void mute_sinks(bool muted) { sinks_muted_ = muted; }
    // Bytes still travelling towards the board.
    std::size_t incoming_pending() const { return incoming_.size() + (rx_busy() ? 1 : 0); }
    // Length of one frame (start, data, parity and stop bits) in MCLK cycles.
    Cycles frame_cycles() const;
    bool transmitter_idle() const { return !tx_busy() && tx_fifo_.empty(); }

private:
    // A frame is on its way out, or in: its event is pending.
    bool tx_busy() const { return tx_event_ != 0; }
    bool rx_busy() const { return rx_event_ != 0; }
    bool fifo_mode() const { return (ufcon() & 1) != 0; }
    std::size_t fifo_capacity() const { return fifo_mode() ? FIFO_SIZE : 1; }
    std::size_t rx_trigger() const;
    std::size_t tx_trigger() const;
    bool clocked() const;
    bool receive_enabled() const { return (ucon() & 0x3) == 1; }
    bool transmit_enabled() const { return (ucon() & 0xc) == 4; }
    std::uint32_t ulcon() const;
    std::uint32_t ucon() const;
    std::uint32_t ufcon() const;
    std::uint8_t data_mask() const;
    std::uint32_t status_fifo() const;
    std::uint32_t status_tx_rx() const;
    void check_unsupported();
    void write_ufcon(std::uint32_t value);
    void write_utxh(std::uint32_t value);
    std::uint8_t read_urxh();
    void start_transmit();
    void transmit_done();
    void start_receive();
    void receive_done();
    void overrun(std::uint8_t byte);
    void restart_timeout();
    void timeout_elapsed();
    bool rx_condition() const;
    bool tx_condition() const;
    void update_requests();

    // The line, control, FIFO, modem and divisor settings and UERSTAT0; the status
    // registers and the FIFOs are worked out below.
    RegisterFile<SIZE / 4> registers_;
    std::deque<std::uint8_t> tx_fifo_, rx_fifo_;
    std::uint8_t tx_shift_ = 0;
    Scheduler::EventId tx_event_ = 0, rx_event_ = 0, timeout_event_ = 0;
    std::deque<std::uint8_t> incoming_;
    std::uint8_t rx_shift_ = 0;
    bool sinks_muted_ = false;
    bool timed_out_ = false; // bytes have waited three frame times below the trigger level
    bool rx_requesting_ = false, tx_requesting_ = false; // the conditions as last seen
    std::vector<Sink> sinks_;
    PinCheck txd_connected_, rxd_connected_;
};

} // namespace board
