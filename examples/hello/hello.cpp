// Hello: a banner on serial port 0 (UART0), then every line typed there comes back.
#include <stdint.h>

namespace {

// A device register: a word (or a byte) at a fixed address. volatile makes every read
// and write in the code reach the device, in the order written.
inline volatile uint32_t& reg(uint32_t address)
{
    return *reinterpret_cast<volatile uint32_t*>(address);
}
inline volatile uint8_t& reg8(uint32_t address)
{
    return *reinterpret_cast<volatile uint8_t*>(address);
}

// I/O port E: two bits a pin. The UART's lines leave the chip on PE1 (TxD0) and PE2
// (RxD0) only when these pins are set to that function, code 10.
constexpr uint32_t PCONE = 0x01d20028;
constexpr uint32_t PE1_PE2_FIELDS = (3u << 2) | (3u << 4);
constexpr uint32_t PE1_TXD0_PE2_RXD0 = (2u << 2) | (2u << 4);

// UART0.
constexpr uint32_t ULCON0 = 0x01d00000; // frame: 3 = 8 data bits, no parity, 1 stop bit
constexpr uint32_t UCON0 = 0x01d00004; // 5 = receiver and transmitter on, polled (or by interrupt)
constexpr uint32_t UFCON0 = 0x01d00008; // 1 = the 16-byte FIFOs on
constexpr uint32_t UMCON0 = 0x01d0000c; // 0 = no automatic flow control
constexpr uint32_t UFSTAT0 = 0x01d00018; // FIFO state
constexpr uint32_t UTXH0 = 0x01d00020; // a byte written here is sent
constexpr uint32_t URXH0 = 0x01d00024; // a byte read here is the oldest one received
constexpr uint32_t UBRDIV0 = 0x01d00028; // bit rate = MCLK / (16 x (UBRDIV0 + 1))
constexpr uint32_t UFSTAT_RX_COUNT = 0xfu, UFSTAT_RX_FULL = 1u << 8, UFSTAT_TX_FULL = 1u << 9;

// MCLK is 64 MHz: 64 MHz / (16 x 35) = 114286 bit/s, which a terminal at 115200 reads
// (0.8 % apart; a serial line takes a few per cent).
constexpr uint32_t DIVISOR_115200 = 35 - 1;

void uart_init()
{
    reg(UBRDIV0) = DIVISOR_115200;
    reg(ULCON0) = 0x3;
    reg(UFCON0) = 0x1;
    reg(UMCON0) = 0x0;
    reg(UCON0) = 0x5;
    // Last the pins, so that the line sees no half-configured UART.
    reg(PCONE) = (reg(PCONE) & ~PE1_PE2_FIELDS) | PE1_TXD0_PE2_RXD0;
}

void put_char(char c)
{
    while (reg(UFSTAT0) & UFSTAT_TX_FULL) { } // room in the transmit FIFO
    reg8(UTXH0) = static_cast<uint8_t>(c);
}

void put_string(const char* s)
{
    while (*s != '\0')
        put_char(*s++);
}

// A full receive FIFO shows a count of 0 and the full bit.
char get_char()
{
    while ((reg(UFSTAT0) & (UFSTAT_RX_COUNT | UFSTAT_RX_FULL)) == 0) { }
    return static_cast<char>(reg8(URXH0));
}

// Reads one line into `line` (at most size - 1 characters and a NUL; the rest of a longer
// line is dropped). Enter arrives as LF, CR or CR LF, depending on the terminal; an LF
// right after a CR ends no second line.
bool previous_was_cr = false;

void get_line(char* line, uint32_t size)
{
    uint32_t length = 0;
    for (;;) {
        char c = get_char();
        bool after_cr = previous_was_cr;
        previous_was_cr = c == '\r';
        if (c == '\n' && after_cr)
            continue;
        if (c == '\n' || c == '\r')
            break;
        if (length < size - 1)
            line[length++] = c;
    }
    line[length] = '\0';
}

} // namespace

extern "C" int main()
{
    uart_init();
    put_string("\nHello from the S3CEV40!\nType a line and press Enter.\n");
    for (;;) {
        char line[80];
        get_line(line, sizeof line);
        put_string("You typed: ");
        put_string(line);
        put_string("\n");
    }
}
