// Serial console on UART0: polled, no interrupts, no buffers beyond the routines' locals.
#include "uart.h"

#include "s3c44b0x.h"

static constexpr uint32 UFSTAT_TX_FULL = 1u << 9;
static constexpr uint32 UFSTAT_RX_COUNT = 0xf;
static constexpr uint32 UFSTAT_RX_FULL = 1u << 8;

extern "C" void uart0_init(void)
{
    UFCON0 = 0x1;
    UMCON0 = 0x0;
    ULCON0 = 0x3;
    UBRDIV0 = 0x22;
    UCON0 = 0x5;
}

extern "C" void uart0_putchar(char ch)
{
    while (UFSTAT0 & UFSTAT_TX_FULL) { }
    UTXH0 = (uint8)ch;
}

// A full FIFO holds 16 bytes, which its 4-bit count field shows as 0: only the full bit
// tells them from an empty one.
extern "C" char uart0_getchar(void)
{
    while ((UFSTAT0 & (UFSTAT_RX_COUNT | UFSTAT_RX_FULL)) == 0) { }
    return (char)URXH0;
}

extern "C" void uart0_puts(const char* s)
{
    while (*s != '\0') {
        uart0_putchar(*s++);
    }
}

// Room for the longest int32, "-2147483648", and its NUL.
static constexpr int INT_TEXT_SIZE = 12;

extern "C" void uart0_putint(int32 i)
{
    char buf[INT_TEXT_SIZE];
    char* p = buf + INT_TEXT_SIZE - 1;
    *p = '\0';
    // The magnitude is taken in unsigned arithmetic so that -2147483648 has one.
    uint32 value = i < 0 ? 0u - (uint32)i : (uint32)i;
    do {
        *--p = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    if (i < 0) {
        *--p = '-';
    }
    uart0_puts(p);
}

extern "C" void uart0_puthex(uint32 i)
{
    char buf[9];
    char* p = buf + 8;
    *p = '\0';
    do {
        uint32 nibble = i & 0xf;
        *--p = (char)(nibble < 10 ? '0' + nibble : 'a' + nibble - 10);
        i >>= 4;
    } while (i != 0);
    uart0_puts(p);
}

// Set when the last line ended with a carriage return: a line feed right after it is the
// second half of a CR LF line end, not an empty line of its own.
static boolean line_ended_by_cr;

// A line ends at LF, at CR, or at CR LF, whatever the operator's terminal sends for Enter;
// neither is stored.
extern "C" void uart0_gets(char* s)
{
    uint32 stored = 0;
    for (;;) {
        char c = uart0_getchar();
        boolean after_cr = line_ended_by_cr;
        line_ended_by_cr = FALSE;
        if (c == '\n' && after_cr) {
            continue;
        }
        if (c == '\n' || c == '\r') {
            line_ended_by_cr = c == '\r';
            break;
        }
        if (stored < UART0_LINE_MAX - 1) {
            s[stored++] = c;
        }
    }
    s[stored] = '\0';
}

extern "C" int32 uart0_getint(void)
{
    char cadena[UART0_LINE_MAX];
    uart0_gets(cadena);
    const char* p = cadena;
    boolean negative = FALSE;
    if (*p == '-') {
        negative = TRUE;
        p++;
    }
    // Every character counts its code minus '0', wrapping modulo 2^32 as the console
    // protocol defines.
    uint32 number = 0;
    for (; *p != '\0'; p++) {
        number = number * 10 + ((uint32)(uint8)*p - 48u);
    }
    return (int32)(negative ? 0u - number : number);
}

extern "C" uint32 uart0_gethex(void)
{
    char cadena[UART0_LINE_MAX];
    uart0_gets(cadena);
    uint32 number = 0;
    for (const char* p = cadena; *p != '\0'; p++) {
        uint32 code = (uint8)*p;
        uint32 value = (code >= 'a' && code <= 'f') ? code - 87u : code - 48u;
        number = number * 16 + value;
    }
    return number;
}
