// LCD driver: the controller reads lcd_buffer by DMA and refreshes the panel on its own, so
// drawing is writing pixels into the buffer; text goes through lcd_putpixel as well.
#include "lcd.h"

#include "s3c44b0x.h"

static constexpr uint32 BYTES_PER_ROW = LCD_WIDTH / 2;
static constexpr uint32 LCDCON1_ENVID = 1u << 0;
// The 8x16 cells and the longest number texts: ten decimal digits or eight hexadecimal
// digits, and the NUL.
static constexpr uint16 CELL_WIDTH = 8;
static constexpr uint16 CELL_HEIGHT = 16;
static constexpr int DEC_TEXT_SIZE = 11;
static constexpr int HEX_TEXT_SIZE = 9;

// Word-aligned, and inside the image's 4 MB SDRAM block: the controller takes the bank
// bits once for the whole buffer. The assembler name keeps the plain symbol name for
// debuggers and tests.
alignas(4) static uint8 lcd_buffer[LCD_BUFFER_SIZE] __asm__("lcd_buffer");
static uint8 state;

extern "C" void lcd_init(void)
{
    const uint32 start = (uint32)lcd_buffer;
    const uint32 end = start + LCD_BUFFER_SIZE;
    DITHMODE = 0x12210;
    DP1_2 = 0xa5a5;
    DP4_7 = 0xba5da65;
    DP3_5 = 0xa5a5f;
    DP2_3 = 0xd6b;
    DP5_7 = 0xeb7b5ed;
    DP3_4 = 0x7dbe;
    DP4_5 = 0x7ebdf;
    DP6_7 = 0x7fdfbfe;
    REDLUT = 0;
    GREENLUT = 0;
    BLUELUT = 0;
    // VCLK = MCLK / 56, 4-bit single scan, video off.
    LCDCON1 = 0x1c020;
    // 320 / 4 - 1 data clocks per line, 240 - 1 lines.
    LCDCON2 = 0x13cef;
    LCDCON3 = 0;
    // 16 grey levels; bank and start of the buffer in half-words.
    LCDSADDR1 = 0x10000000u | (start >> 1);
    // Byte swap on, so the lowest byte is shown first; end of the buffer in half-words.
    LCDSADDR2 = 0x20000000u | ((end & 0x3fffffu) >> 1);
    // No gap between rows, 80 half-words per row.
    LCDSADDR3 = 0x50;
    lcd_off();
}

extern "C" void lcd_on(void)
{
    LCDCON1 = LCDCON1 | LCDCON1_ENVID;
    state = ON;
}

extern "C" void lcd_off(void)
{
    LCDCON1 = LCDCON1 & ~LCDCON1_ENVID;
    state = OFF;
}

extern "C" uint8 lcd_status(void)
{
    return state;
}

extern "C" void lcd_clear(void)
{
    for (uint16 y = 0; y < LCD_HEIGHT; y++) {
        for (uint16 x = 0; x < LCD_WIDTH; x++) {
            lcd_putpixel(x, y, WHITE);
        }
    }
}

static inline bool on_screen(uint16 x, uint16 y)
{
    return x < LCD_WIDTH && y < LCD_HEIGHT;
}

// Pixels off the screen are ignored and colours keep their low 4 bits, so a stray call
// can neither write past the buffer nor spill into the neighbouring pixel.
extern "C" void lcd_putpixel(uint16 x, uint16 y, uint8 c)
{
    if (!on_screen(x, y)) {
        return;
    }
    const uint16 i = (uint16)(x / 2 + y * BYTES_PER_ROW);
    const uint32 s = (x & 1) ? 0 : 4;
    uint8 byte = lcd_buffer[i];
    byte = (uint8)(byte & (uint8) ~(0xfu << s));
    byte = (uint8)(byte | (uint8)((c & 0xfu) << s));
    lcd_buffer[i] = byte;
}

extern "C" uint8 lcd_getpixel(uint16 x, uint16 y)
{
    if (!on_screen(x, y)) {
        return WHITE;
    }
    const uint16 i = (uint16)(x / 2 + y * BYTES_PER_ROW);
    const uint32 s = (x & 1) ? 0 : 4;
    return (uint8)((lcd_buffer[i] >> s) & 0xfu);
}

// The thickness is added in 32 bits and stops at the screen's edge, so a thick line near
// the edge cannot wrap round to the other side.
static inline uint32 thickness_end(uint16 start, uint16 width, uint32 limit)
{
    const uint32 end = (uint32)start + width;
    return end < limit ? end : limit;
}

extern "C" void lcd_draw_hline(uint16 xleft, uint16 xright, uint16 y, uint8 color, uint16 width)
{
    const uint32 ybottom = thickness_end(y, width, LCD_HEIGHT);
    for (uint32 i = xleft; i < xright; i++) {
        for (uint32 j = y; j < ybottom; j++) {
            lcd_putpixel((uint16)i, (uint16)j, color);
        }
    }
}

extern "C" void lcd_draw_vline(uint16 yup, uint16 ydown, uint16 x, uint8 color, uint16 width)
{
    const uint32 xright = thickness_end(x, width, LCD_WIDTH);
    for (uint32 i = yup; i < ydown; i++) {
        for (uint32 j = x; j < xright; j++) {
            lcd_putpixel((uint16)j, (uint16)i, color);
        }
    }
}

// Top and left bars lie inside the given corners; bottom and right grow outwards from
// xright and ydown, which closes the bottom-right corner.
extern "C" void lcd_draw_box(uint16 xleft, uint16 yup, uint16 xright, uint16 ydown, uint8 color, uint16 width)
{
    lcd_draw_hline(xleft, xright, yup, color, width);
    lcd_draw_hline(xleft, (uint16)(xright + width), ydown, color, width);
    lcd_draw_vline(yup, ydown, xright, color, width);
    lcd_draw_vline(yup, ydown, xleft, color, width);
}

// The bitmap's rows are stored bottom-up and its palette index i shows as grey 15 - i.
extern "C" void lcd_putWallpaper(const uint8* bmp)
{
    const uint32 offset
        = (uint32)bmp[10] | ((uint32)bmp[11] << 8) | ((uint32)bmp[12] << 16) | ((uint32)bmp[13] << 24);
    const uint8* pixels = bmp + offset;
    for (uint32 ySrc = 0; ySrc < LCD_HEIGHT; ySrc++) {
        const uint32 yDst = LCD_HEIGHT - 1 - ySrc;
        const uint8* src = pixels + ySrc * BYTES_PER_ROW;
        uint8* dst = lcd_buffer + yDst * BYTES_PER_ROW;
        for (uint32 k = 0; k < BYTES_PER_ROW; k++) {
            dst[k] = (uint8)~src[k];
        }
    }
}

static inline const uint8* glyph(char ch)
{
    return font + (uint32)(uint8)ch * CELL_HEIGHT;
}

static inline uint8 cell_color(uint8 row_bits, uint16 column, uint8 color)
{
    return (row_bits & (0x80u >> column)) ? color : (uint8)WHITE;
}

extern "C" void lcd_putchar(uint16 x, uint16 y, uint8 color, char ch)
{
    const uint8* rows = glyph(ch);
    for (uint16 r = 0; r < CELL_HEIGHT; r++) {
        for (uint16 k = 0; k < CELL_WIDTH; k++) {
            lcd_putpixel((uint16)(x + k), (uint16)(y + r), cell_color(rows[r], k, color));
        }
    }
}

extern "C" void lcd_putchar_x2(uint16 x, uint16 y, uint8 color, char ch)
{
    const uint8* rows = glyph(ch);
    for (uint16 r = 0; r < CELL_HEIGHT; r++) {
        for (uint16 k = 0; k < CELL_WIDTH; k++) {
            const uint8 c = cell_color(rows[r], k, color);
            const uint16 a = (uint16)(x + 2 * k);
            const uint16 b = (uint16)(y + 2 * r);
            lcd_putpixel(a, b, c);
            lcd_putpixel(a, (uint16)(b + 1), c);
            lcd_putpixel((uint16)(a + 1), b, c);
            lcd_putpixel((uint16)(a + 1), (uint16)(b + 1), c);
        }
    }
}

// A pointer walk rather than an 8-bit index, so a string longer than 255 bytes still ends.
extern "C" void lcd_puts(uint16 x, uint16 y, uint8 color, const char* s)
{
    for (; *s != '\0'; s++) {
        lcd_putchar(x, y, color, *s);
        x = (uint16)(x + CELL_WIDTH);
    }
}

extern "C" void lcd_puts_x2(uint16 x, uint16 y, uint8 color, const char* s)
{
    for (; *s != '\0'; s++) {
        lcd_putchar_x2(x, y, color, *s);
        x = (uint16)(x + 2 * CELL_WIDTH);
    }
}

// Fills buf from its end with the decimal digits of value; returns the first digit.
static char* decimal_digits(char* buf, uint32 value)
{
    char* pos = buf + DEC_TEXT_SIZE - 1;
    *pos = '\0';
    do {
        *--pos = (char)('0' + value % 10);
        value /= 10;
    } while (value != 0);
    return pos;
}

static char* hex_digits(char* buf, uint32 value)
{
    char* pos = buf + HEX_TEXT_SIZE - 1;
    *pos = '\0';
    do {
        const uint32 hexa = value & 0xfu;
        *--pos = (char)(hexa <= 9 ? '0' + hexa : 'A' + hexa - 10);
        value >>= 4;
    } while (value != 0);
    return pos;
}

// The magnitude is taken in unsigned arithmetic, so -2147483648 has one, and the buffer
// holds all ten digits of any int32.
static inline uint32 magnitude(int32 i)
{
    return i < 0 ? 0u - (uint32)i : (uint32)i;
}

extern "C" void lcd_putint(uint16 x, uint16 y, uint8 color, int32 i)
{
    char buf[DEC_TEXT_SIZE];
    uint16 auxiliar = x;
    if (i < 0) {
        lcd_putchar(x, y, color, '-');
        auxiliar = (uint16)(auxiliar + CELL_WIDTH);
    }
    lcd_puts(auxiliar, y, color, decimal_digits(buf, magnitude(i)));
}

extern "C" void lcd_putint_x2(uint16 x, uint16 y, uint8 color, int32 i)
{
    char buf[DEC_TEXT_SIZE];
    uint16 auxiliar = x;
    if (i < 0) {
        lcd_putchar_x2(x, y, color, '-');
        auxiliar = (uint16)(auxiliar + 2 * CELL_WIDTH);
    }
    lcd_puts_x2(auxiliar, y, color, decimal_digits(buf, magnitude(i)));
}

extern "C" void lcd_puthex(uint16 x, uint16 y, uint8 color, uint32 i)
{
    char buf[HEX_TEXT_SIZE];
    lcd_puts(x, y, color, hex_digits(buf, i));
}

extern "C" void lcd_puthex_x2(uint16 x, uint16 y, uint8 color, uint32 i)
{
    char buf[HEX_TEXT_SIZE];
    lcd_puts_x2(x, y, color, hex_digits(buf, i));
}
