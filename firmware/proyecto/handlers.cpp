// The application's interrupt handlers: the keypad hand-over and the once-a-second clock.
#include "keypad.h"
#include "lcd.h"
#include "proyecto.h"
#include "rtc.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "segs.h"

namespace {

// The clock line at the top right: hour, minute and second with their colons.
constexpr uint16 RELOJ_Y = 7;
constexpr uint16 RELOJ_BLANCOS_X = 215;
constexpr uint16 HORA_X = 220, DOS_PUNTOS1_X = 238, MINUTO_X = 250, DOS_PUNTOS2_X = 268, SEGUNDO_X = 280;
// Eleven cells from x 215 reach x 302, past the seconds field's last pixel (295), so no
// digit of a longer previous time survives.
constexpr const char* RELOJ_BLANCOS = "           ";

} // namespace

extern "C" {

// Runs inside the interrupt until the key is released. A key that arrives while the
// previous one is still pending is dropped: SCANCODE only changes while PULSADO is 0. A
// read that fails (a tap shorter than the debounce, a bouncing release) changes nothing
// and returns at once.
void isr_keypad(void)
{
    uint8 scancode_aux = keypad_getchar_down();
    if (scancode_aux != KEYPAD_FAILURE && !PULSADO) {
        SCANCODE = scancode_aux;
        segs_putchar(SCANCODE);
        PULSADO = 1;
    }
    I_ISPC = BIT_KEYPAD;
}

void isr_tick(void)
{
    rtc_time_t ahora;
    rtc_gettime(&ahora);
    lcd_puts(RELOJ_BLANCOS_X, RELOJ_Y, BLACK, RELOJ_BLANCOS);
    lcd_putint(HORA_X, RELOJ_Y, BLACK, ahora.hour);
    lcd_puts(DOS_PUNTOS1_X, RELOJ_Y, BLACK, ":");
    lcd_putint(MINUTO_X, RELOJ_Y, BLACK, ahora.min);
    lcd_puts(DOS_PUNTOS2_X, RELOJ_Y, BLACK, ":");
    lcd_putint(SEGUNDO_X, RELOJ_Y, BLACK, ahora.sec);
    I_ISPC = BIT_TICK;
}
}
