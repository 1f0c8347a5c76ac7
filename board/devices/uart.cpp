// UART0: its register table, the FIFOs, frames in and out at the bit rate, and the
// interrupt requests they raise.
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
constexpr std::uint32_t UCON_SEND_BREAK = 1u << 4;
constexpr std::uint32_t UCON_LOOPBACK = 1u << 5;
constexpr std::uint32_t UCON_ERROR_INTERRUPT = 1u << 6;
constexpr std::uint32_t UCON_RX_TIMEOUT = 1u << 7;
constexpr std::uint32_t UCON_RX_LEVEL = 1u << 8;
constexpr std::uint32_t UCON_TX_LEVEL = 1u << 9;
constexpr std::uint32_t ULCON_INFRARED = 1u << 6;
constexpr std::uint32_t ULCON_PARITY = 1u << 5;
constexpr std::uint32_t UMCON_AFC = 1u << 4;
constexpr std::size_t RX_TRIGGERS[4] = { 4, 8, 12, 16 };
constexpr std::size_t TX_TRIGGERS[4] = { 0, 4, 8, 12 };
constexpr Cycles TIMEOUT_FRAMES = 3;

constexpr Register REGISTERS[] = {
    { ULCON, "ULCON0", 0, 0x7f },
    { UCON, "UCON0", 0, 0x3ff },
    { UFCON, "UFCON0", 0, 0xf1 },
    { UMCON, "UMCON0", 0, 0x11 },
    { UTRSTAT, "UTRSTAT0", 0x6, 0x7, Access::READ_ONLY, 4, Kept::BY_DEVICE },
    { UERSTAT, "UERSTAT0", 0, 0xf, Access::READ_CLEARS },
    { UFSTAT, "UFSTAT0", 0, 0x3ff, Access::READ_ONLY, 4, Kept::BY_DEVICE },
    { UMSTAT, "UMSTAT0", 0, 0, Access::READ_ONLY }, // nothing on the modem lines
    { UTXH, "UTXH0", 0, 0, Access::WRITE_ONLY, 1 }, // a byte written goes to the FIFO
    { URXH, "URXH0", 0, 0xff, Access::READ_ONLY, 1, Kept::BY_DEVICE },
    { UBRDIV, "UBRDIV0", 0, 0xffff },
};
constexpr RegisterTable TABLE = REGISTERS;
static_assert(TABLE.fits(Uart::SIZE / 4));

void save_bytes(StateWriter& out, const std::deque<std::uint8_t>& bytes)
{
    const std::vector<std::uint8_t> flat(bytes.begin(), bytes.end());
    out.bytes(flat.data(), flat.size());
}

// A queue of at most `most` bytes.
std::deque<std::uint8_t> load_bytes(StateReader& in, std::size_t most, const char* what)
{
    const std::vector<std::uint8_t> flat = in.bytes();
    if (flat.size() > most)
        throw StateError("corrupt state: UART0's " + std::string(what) + " holds "
            + std::to_string(flat.size()) + " bytes, more than its " + std::to_string(most));
    return { flat.begin(), flat.end() };
}
} // namespace

Uart::Uart(Services& services)
    : Device(services, "UART0", BASE, SIZE)
    , registers_(REGISTERS)
{
}

std::uint32_t Uart::ulcon() const
{
    return registers_[ULCON];
}

std::uint32_t Uart::ucon() const
{
    return registers_[UCON];
}

std::uint32_t Uart::ufcon() const
{
    return registers_[UFCON];
}

// The frame on its way out is cut off, and so is what was arriving: with the line settings
// gone, the bytes behind it would reach the receiver as garbage.
void Uart::reset()
{
    for (Scheduler::EventId event : { tx_event_, rx_event_, timeout_event_ }) {
        services().scheduler().cancel(event);
    }
    tx_event_ = rx_event_ = timeout_event_ = 0;
    registers_.reset();
    tx_fifo_.clear();
    rx_fifo_.clear();
    incoming_.clear();
    timed_out_ = rx_requesting_ = tx_requesting_ = false;
    services().intc().set_line(Irq::URXD0, false);
    services().intc().set_line(Irq::UTXD0, false);
}

// The bytes on their way, in the FIFOs and the shift registers, with the frames' events;
// the bytes still to come from the far end of the line are the board's too.
void Uart::save_state(StateWriter& out) const
{
    Scheduler& scheduler = services().scheduler();
    registers_.save_state(out);
    save_bytes(out, tx_fifo_);
    save_bytes(out, rx_fifo_);
    out.u8(tx_shift_);
    out.u8(rx_shift_);
    scheduler.save_event(out, tx_event_);
    scheduler.save_event(out, rx_event_);
    scheduler.save_event(out, timeout_event_);
    save_bytes(out, incoming_);
    out.boolean(timed_out_);
    out.boolean(rx_requesting_);
    out.boolean(tx_requesting_);
}

void Uart::load_state(StateReader& in)
{
    Scheduler& scheduler = services().scheduler();
    registers_.load_state(in);
    tx_fifo_ = load_bytes(in, FIFO_SIZE, "transmit FIFO");
    rx_fifo_ = load_bytes(in, FIFO_SIZE, "receive FIFO");
    tx_shift_ = in.u8();
    rx_shift_ = in.u8();
    tx_event_ = scheduler.load_event(in, [this] { transmit_done(); });
    rx_event_ = scheduler.load_event(in, [this] { receive_done(); });
    timeout_event_ = scheduler.load_event(in, [this] { timeout_elapsed(); });
    incoming_ = load_bytes(in, SIZE_MAX, "incoming line");
    timed_out_ = in.boolean();
    rx_requesting_ = in.boolean();
    tx_requesting_ = in.boolean();
}

void Uart::connect_pins(PinCheck txd, PinCheck rxd)
{
    txd_connected_ = std::move(txd);
    rxd_connected_ = std::move(rxd);
}

Cycles Uart::frame_cycles() const
{
    const std::uint32_t ulcon = this->ulcon();
    unsigned data_bits = 5 + (ulcon & 3);
    unsigned stop_bits = (ulcon & 4) ? 2 : 1;
    unsigned parity_bits = (ulcon & ULCON_PARITY) ? 1 : 0;
    Cycles bit = 16ull * (registers_[UBRDIV] + 1);
    return bit * (1 + data_bits + parity_bits + stop_bits);
}

std::size_t Uart::rx_trigger() const
{
    return fifo_mode() ? RX_TRIGGERS[(ufcon() >> 4) & 3] : 1;
}

std::size_t Uart::tx_trigger() const
{
    return fifo_mode() ? TX_TRIGGERS[(ufcon() >> 6) & 3] : 0;
}

bool Uart::clocked() const
{
    return services().clock_on(CLOCK_GATE);
}

std::uint8_t Uart::data_mask() const
{
    return static_cast<std::uint8_t>((1u << (5 + (ulcon() & 3))) - 1);
}

std::uint32_t Uart::status_fifo() const
{
    std::uint32_t rx = static_cast<std::uint32_t>(rx_fifo_.size());
    std::uint32_t tx = static_cast<std::uint32_t>(tx_fifo_.size());
    // Four bits cannot tell 16 bytes from none, hence the separate full flags in bits 8 and 9.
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
    if (tx_fifo_.empty() && !tx_busy())
        value |= 1u << 2;
    return value;
}

bool Uart::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    switch (offset) {
    case UTRSTAT: value = status_tx_rx(); return true;
    case UFSTAT: value = status_fifo(); return true;
    case URXH: // pops the FIFO
    case UERSTAT: return false; // clears on read
    default: return registers_.peek(offset, value);
    }
}

std::uint32_t Uart::read(std::uint32_t offset, unsigned)
{
    switch (offset) {
    case UTRSTAT: return status_tx_rx();
    case UFSTAT: return status_fifo();
    case URXH: return read_urxh();
    case UERSTAT: {
        std::uint32_t value = registers_[UERSTAT];
        registers_[UERSTAT] = 0;
        return value;
    }
    default: return registers_[offset];
    }
}

std::uint8_t Uart::read_urxh()
{
    if (rx_fifo_.empty()) {
        return 0;
    }
    std::uint8_t byte = rx_fifo_.front();
    rx_fifo_.pop_front();
    // A timed-out remainder keeps its receive condition until the last byte is read, even below
    // the trigger level; clearing the flag then keeps later bytes from inheriting it.
    if (rx_fifo_.empty()) {
        timed_out_ = false;
    }
    update_requests();
    return byte;
}

void Uart::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    switch (offset) {
    case ULCON:
    case UMCON:
    case UBRDIV: registers_.write(offset, value); break;
    case UCON: {
        const bool timeout_was_on = (ucon() & UCON_RX_TIMEOUT) != 0;
        const bool timeout_on = (registers_.write(UCON, value) & UCON_RX_TIMEOUT) != 0;
        if (!timeout_was_on && timeout_on) {
            restart_timeout();
        }
        start_transmit();
        break;
    }
    case UFCON: write_ufcon(value); break;
    case UTXH: write_utxh(value); break;
    default:
        services().report(
            std::string("UART0: write to read-only register ") + TABLE.name(offset) + " ignored");
        return;
    }
    check_unsupported();
    update_requests();
}

void Uart::check_unsupported()
{
    const std::uint32_t ucon = this->ucon(), ulcon = this->ulcon();
    if ((ucon & 0x3) >= 2) {
        services().report(ReportKind::NOT_MODELLED,
            "UART0: receive mode DMA (UCON0 bits 1..0) is not modelled; no receive interrupt");
    }
    if ((ucon & 0xc) >= 8) {
        services().report(ReportKind::NOT_MODELLED,
            "UART0: transmit mode DMA (UCON0 bits 3..2) is not modelled; no transmit interrupt");
    }
    if (ucon & UCON_SEND_BREAK) {
        services().report(ReportKind::NOT_MODELLED, "UART0: send break (UCON0 bit 4) is not modelled");
    }
    if (ucon & UCON_LOOPBACK) {
        services().report(ReportKind::NOT_MODELLED, "UART0: loop-back mode (UCON0 bit 5) is not modelled");
    }
    if (ulcon & ULCON_INFRARED) {
        services().report(ReportKind::NOT_MODELLED, "UART0: infrared mode (ULCON0 bit 6) is not modelled");
    }
    if (registers_[UMCON] & UMCON_AFC) {
        services().report(
            ReportKind::NOT_MODELLED, "UART0: automatic flow control (UMCON0 bit 4) is not modelled");
    }
}

void Uart::write_ufcon(std::uint32_t value)
{
    registers_.write(UFCON, value);
    if (value & UFCON_RX_RESET) {
        rx_fifo_.clear();
        timed_out_ = false;
    }
    if (value & UFCON_TX_RESET) {
        tx_fifo_.clear();
    }
}

void Uart::write_utxh(std::uint32_t value)
{
    if (tx_fifo_.size() >= fifo_capacity()) {
        services().report("UART0: byte written to a full transmit FIFO is lost");
        return;
    }
    // With pulse requests and trigger level 0, a byte written to an idle transmitter makes the
    // transmit condition false at the first update_requests and true again once start_transmit has
    // taken it, which produces the next request. Without the first call the change would go
    // unnoticed.
    tx_fifo_.push_back(static_cast<std::uint8_t>(value));
    update_requests(); // the FIFO above its trigger level, if only until the shifter takes the byte
    start_transmit();
}

// Stopping the clock keeps the next byte from starting but does not cancel a frame on its way.
void Uart::clocks_changed()
{
    start_transmit();
    update_requests();
}

// The next byte moves from the FIFO to the shifter, if the transmitter is on, clocked and
// free.
void Uart::start_transmit()
{
    if (tx_busy() || tx_fifo_.empty() || (ucon() & 0xc) == 0 || !clocked()) {
        return;
    }
    tx_shift_ = tx_fifo_.front();
    tx_fifo_.pop_front();
    Scheduler& scheduler = services().scheduler();
    tx_event_ = scheduler.at(scheduler.event_time() + frame_cycles(), [this] { transmit_done(); });
    update_requests();
}

void Uart::transmit_done()
{
    tx_event_ = 0;
    if (!txd_connected_ || txd_connected_()) {
        Cycles when = services().scheduler().event_time();
        for (std::size_t i = 0; !sinks_muted_ && i < sinks_.size(); ++i)
            sinks_[i](static_cast<std::uint8_t>(tx_shift_ & data_mask()), when);
    } else {
        services().report("UART0: PE1 is not set to TxD0 (PCONE): bytes sent do not reach the line");
    }
    start_transmit();
    update_requests();
}

// Queues the bytes, which then arrive one per frame time. A reception in progress picks them up by
// itself; starting another beside it would overwrite rx_shift_ and rx_event_.
void Uart::send_to_board(const std::string& bytes)
{
    for (char c : bytes) {
        incoming_.push_back(static_cast<std::uint8_t>(c));
    }
    if (!rx_busy()) {
        start_receive();
    }
}

// Neither the clock nor the receive mode is looked at here: the line sends regardless, and
// receive_done decides at the end of the frame whether the byte is kept.
void Uart::start_receive()
{
    if (incoming_.empty()) {
        return;
    }
    rx_shift_ = incoming_.front();
    incoming_.pop_front();
    Scheduler& scheduler = services().scheduler();
    rx_event_ = scheduler.at(scheduler.event_time() + frame_cycles(), [this] { receive_done(); });
}

void Uart::receive_done()
{
    rx_event_ = 0;
    if (!clocked()) {
        services().report(
            ReportKind::CLOCK_OFF, "UART0: a byte arrived while its clock is off (CLKCON): lost");
    } else if (rxd_connected_ && !rxd_connected_()) {
        services().report("UART0: PE2 is not set to RxD0 (PCONE): a byte from the line is lost");
    } else if ((ucon() & 0x3) == 0) {
        services().report("UART0: a byte arrived while the receiver is off (UCON0 receive mode 0): lost");
    } else {
        std::uint8_t byte = static_cast<std::uint8_t>(rx_shift_ & data_mask());
        if (rx_fifo_.size() >= fifo_capacity()) {
            overrun(byte);
        } else {
            rx_fifo_.push_back(byte);
        }
        restart_timeout();
        update_requests();
    }
    start_receive();
}

// A byte arrived with no room for it: it overwrites the last byte received, which nothing
// has read (in non-FIFO mode the holding register, in FIFO mode the FIFO's newest entry).
void Uart::overrun(std::uint8_t byte)
{
    rx_fifo_.back() = byte;
    registers_[UERSTAT] |= UERSTAT_OVERRUN;
    if (ucon() & UCON_ERROR_INTERRUPT) {
        services().intc().request(Irq::UERR01);
    }
}

// The time-out counts three frame times from the last byte received.
void Uart::restart_timeout()
{
    services().scheduler().cancel(timeout_event_);
    timeout_event_ = 0;
    timed_out_ = false;
    if (!(ucon() & UCON_RX_TIMEOUT) || !fifo_mode() || rx_fifo_.empty()) {
        return;
    }
    Scheduler& scheduler = services().scheduler();
    timeout_event_ = scheduler.at(
        scheduler.event_time() + TIMEOUT_FRAMES * frame_cycles(), [this] { timeout_elapsed(); });
}

void Uart::timeout_elapsed()
{
    timeout_event_ = 0;
    if ((ucon() & UCON_RX_TIMEOUT) && !rx_fifo_.empty() && rx_fifo_.size() < rx_trigger()) {
        timed_out_ = true;
        update_requests();
    }
}

bool Uart::rx_condition() const
{
    return receive_enabled() && clocked()
        && (rx_fifo_.size() >= rx_trigger() || (timed_out_ && !rx_fifo_.empty()));
}

bool Uart::tx_condition() const
{
    return transmit_enabled() && clocked() && tx_fifo_.size() <= tx_trigger();
}

// Level-type requests follow their condition; pulse-type ones come when it becomes true.
void Uart::update_requests()
{
    struct Request {
        bool condition;
        bool& was;
        bool level;
        Irq source;
    };
    Request requests[] = {
        { rx_condition(), rx_requesting_, (ucon() & UCON_RX_LEVEL) != 0, Irq::URXD0 },
        { tx_condition(), tx_requesting_, (ucon() & UCON_TX_LEVEL) != 0, Irq::UTXD0 },
    };
    for (Request& r : requests) {
        if (r.level) {
            services().intc().set_line(r.source, r.condition);
        } else {
            services().intc().set_line(r.source, false);
            if (r.condition && !r.was) {
                services().intc().request(r.source);
            }
        }
        r.was = r.condition;
    }
}

} // namespace board
