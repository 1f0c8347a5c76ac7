#include "uart.h"

namespace board {

namespace {
enum : std::uint32_t {
    ULCON = 0x00,
    UCON = 0x04,
    UFCON = 0x08,
    UMCON = 0x0c,
    UTRSTAT = 0x10,
    UERSTAT = 0x14,
    UFSTAT = 0x18,
    UMSTAT = 0x1c,
    UTXH = 0x20,
    URXH = 0x24,
    UBRDIV = 0x28,
};
constexpr std::uint32_t UERSTAT_OVERRUN = 1u << 0;
constexpr std::uint32_t UFCON_RX_RESET = 1u << 1;
constexpr std::uint32_t UFCON_TX_RESET = 1u << 2;
} // namespace

Uart::Uart(Services& services)
    : Device(services, "UART0", BASE, 0x2c)
{
}

// The frame on its way out is cut off, and so is what was arriving: with the line settings
// gone, the bytes behind it would reach the receiver as garbage.
void Uart::reset()
{
    services().scheduler().cancel(tx_event_);
    services().scheduler().cancel(rx_event_);
    ulcon_ = ucon_ = ufcon_ = umcon_ = ubrdiv_ = 0;
    uerstat_ = 0;
    tx_fifo_.clear();
    rx_fifo_.clear();
    incoming_.clear();
    tx_busy_ = rx_busy_ = false;
}

const char* Uart::register_name(std::uint32_t offset) const
{
    switch (offset) {
    case ULCON: return "ULCON0";
    case UCON: return "UCON0";
    case UFCON: return "UFCON0";
    case UMCON: return "UMCON0";
    case UTRSTAT: return "UTRSTAT0";
    case UERSTAT: return "UERSTAT0";
    case UFSTAT: return "UFSTAT0";
    case UMSTAT: return "UMSTAT0";
    case UTXH: return "UTXH0";
    case URXH: return "URXH0";
    case UBRDIV: return "UBRDIV0";
    default: return nullptr;
    }
}

Cycles Uart::frame_cycles() const
{
    unsigned data_bits = 5 + (ulcon_ & 3);
    unsigned stop_bits = (ulcon_ & 4) ? 2 : 1;
    unsigned parity_bits = (ulcon_ & 0x20) ? 1 : 0;
    Cycles bit = 16ull * (ubrdiv_ + 1);
    return bit * (1 + data_bits + parity_bits + stop_bits);
}

std::uint32_t Uart::status_fifo() const
{
    std::uint32_t rx = static_cast<std::uint32_t>(rx_fifo_.size());
    std::uint32_t tx = static_cast<std::uint32_t>(tx_fifo_.size());
    std::uint32_t value = (rx & 0xf) | ((tx & 0xf) << 4);
    if (rx >= FIFO_SIZE)
        value |= 1u << 8;
    if (tx >= FIFO_SIZE)
        value |= 1u << 9;
    return value;
}

std::uint32_t Uart::status_tx_rx() const
{
    std::uint32_t value = 0;
    if (!rx_fifo_.empty())
        value |= 1u << 0;
    if (tx_fifo_.empty())
        value |= 1u << 1;
    if (tx_fifo_.empty() && !tx_busy_)
        value |= 1u << 2;
    return value;
}

bool Uart::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    switch (offset) {
    case ULCON: value = ulcon_; return true;
    case UCON: value = ucon_; return true;
    case UFCON: value = ufcon_; return true;
    case UMCON: value = umcon_; return true;
    case UTRSTAT: value = status_tx_rx(); return true;
    case UFSTAT: value = status_fifo(); return true;
    case UMSTAT: value = 0; return true; // nothing on the modem lines
    case UBRDIV: value = ubrdiv_; return true;
    case UTXH: value = 0; return true;
    default: return false; // URXH pops the FIFO, UERSTAT clears on read
    }
}

std::uint32_t Uart::read(std::uint32_t offset, unsigned width)
{
    if (offset == URXH) {
        if (rx_fifo_.empty()) {
            return 0;
        }
        std::uint8_t byte = rx_fifo_.front();
        rx_fifo_.pop_front();
        return byte;
    }
    if (offset == UERSTAT) {
        std::uint32_t value = uerstat_;
        uerstat_ = 0;
        return value;
    }
    std::uint32_t value = 0;
    peek(offset, width, 0, value);
    return value;
}

void Uart::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    switch (offset) {
    case ULCON: ulcon_ = value & 0x7f; break;
    case UCON: ucon_ = value & 0x3ff; break;
    case UFCON:
        ufcon_ = value & 0xf1;
        if (value & UFCON_RX_RESET)
            rx_fifo_.clear();
        if (value & UFCON_TX_RESET)
            tx_fifo_.clear();
        break;
    case UMCON: umcon_ = value & 0x11; break;
    case UBRDIV: ubrdiv_ = value & 0xffff; break;
    case UTXH:
        if (tx_fifo_.size() >= fifo_capacity()) {
            services().report("UART0: byte written to a full transmit FIFO is lost");
            break;
        }
        tx_fifo_.push_back(static_cast<std::uint8_t>(value));
        if (!tx_busy_) {
            start_transmit();
        }
        break;
    default:
        services().report(
            std::string("UART0: write to read-only register ") + register_name(offset) + " ignored");
        break;
    }
}

void Uart::start_transmit()
{
    tx_busy_ = true;
    tx_shift_ = tx_fifo_.front();
    tx_fifo_.pop_front();
    Scheduler& scheduler = services().scheduler();
    tx_event_ = scheduler.at(scheduler.event_time() + frame_cycles(), [this] { transmit_done(); });
}

void Uart::transmit_done()
{
    Cycles when = services().scheduler().event_time();
    for (auto& sink : sinks_) {
        sink(tx_shift_, when);
    }
    tx_busy_ = false;
    if (!tx_fifo_.empty()) {
        start_transmit();
    } else if ((ucon_ & 0xc) != 0) {
        services().intc().request(Irq::UTXD0);
    }
}

void Uart::send_to_board(const std::string& bytes)
{
    for (char c : bytes) {
        incoming_.push_back(static_cast<std::uint8_t>(c));
    }
    if (!rx_busy_) {
        start_receive();
    }
}

void Uart::start_receive()
{
    if (incoming_.empty()) {
        return;
    }
    rx_busy_ = true;
    rx_shift_ = incoming_.front();
    incoming_.pop_front();
    Scheduler& scheduler = services().scheduler();
    rx_event_ = scheduler.at(scheduler.event_time() + frame_cycles(), [this] { receive_done(); });
}

void Uart::receive_done()
{
    rx_busy_ = false;
    if (rx_fifo_.size() >= fifo_capacity()) {
        uerstat_ |= UERSTAT_OVERRUN;
    } else {
        rx_fifo_.push_back(rx_shift_);
        if ((ucon_ & 0x3) != 0) {
            services().intc().request(Irq::URXD0);
        }
    }
    start_receive();
}

} // namespace board
