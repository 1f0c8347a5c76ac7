// Printing of Q10 quantities (prices, weights, totals) as an integer part, a point and
// three truncated decimals, on the LCD and on the serial console.
#include "lcd.h"
#include "proyecto.h"
#include "uart.h"

namespace {

constexpr uint16 FRACCION_MASK = (1u << Q) - 1;
constexpr int DECIMALES = 3;

// x offsets from the first glyph, the same in both sizes.
constexpr uint16 PUNTO_DX = 30;
constexpr uint16 DECIMAL_DX[DECIMALES] = { 45, 65, 85 };

// The first three decimals of fraccion / 1024, truncated: each step multiplies the
// remaining fraction by ten and takes the integer part, so no division is needed.
void decimales(uint16 fraccion, uint8 (&digitos)[DECIMALES])
{
    for (int i = 0; i < DECIMALES; ++i) {
        uint16 peso_decimal = static_cast<uint16>(fraccion * 10);
        fraccion = peso_decimal & FRACCION_MASK;
        digitos[i] = static_cast<uint8>(peso_decimal >> Q);
    }
}

void dibujar_entero(uint16 x, uint16 y, int32 n, boolean grande)
{
    if (grande)
        lcd_putint_x2(x, y, BLACK, n);
    else
        lcd_putint(x, y, BLACK, n);
}

void dibujar_texto(uint16 x, uint16 y, const char* s, boolean grande)
{
    if (grande)
        lcd_puts_x2(x, y, BLACK, s);
    else
        lcd_puts(x, y, BLACK, s);
}

} // namespace

extern "C" {

void fixToLCD(ufix16 dato, uint16 x, uint16 y, boolean grande)
{
    uint8 digitos[DECIMALES];
    decimales(dato & FRACCION_MASK, digitos);
    dibujar_entero(x, y, dato >> Q, grande);
    dibujar_texto(x + PUNTO_DX, y, ".", grande);
    for (int i = 0; i < DECIMALES; ++i)
        dibujar_entero(x + DECIMAL_DX[i], y, digitos[i], grande);
}

void fixToUart0(ufix16 dato)
{
    uint8 digitos[DECIMALES];
    decimales(dato & FRACCION_MASK, digitos);
    uart0_putint(dato >> Q);
    uart0_putchar('.');
    for (int i = 0; i < DECIMALES; ++i)
        uart0_putchar(static_cast<char>('0' + digitos[i]));
}

// The whole number peso as a Q10 value, kept in 16 bits. Converted through 32 bits so
// that a peso of 64 or more wraps instead of overflowing the 16-bit conversion.
ufix16 priceTo6Q10(uint16 peso)
{
    return static_cast<ufix16>(TOFIX(uint32, peso, Q));
}
}
