// Start-up of the scale: brings the board up, offers a default or a configured start,
// shows the welcome screen, starts the scale emulator, hands the keypad to its interrupt
// and runs the state machine for ever.
#include "keypad.h"
#include "lcd.h"
#include "pbs.h"
#include "proyecto.h"
#include "rtc.h"
#include "scaleEmulator.h"
#include "segs.h"
#include "system.h"
#include "timers.h"
#include "uart.h"

namespace {

void iniciar_placa()
{
    sys_init();
    uart0_init();
    timers_init();
    keypad_init();
    pbs_init();
    segs_init();
    rtc_init();
    rtc_open(isr_tick, 127); // once a second from here on
    lcd_init();
    lcd_clear();
    lcd_on();
}

void pantalla_inicio()
{
    lcd_puts_x2(20, 50, BLACK, "INICIAR SISTEMA ");
    lcd_puts_x2(10, 80, BLACK, "1: Por defecto ");
    lcd_puts_x2(10, 110, BLACK, "2: Configurar ");
}

// Key 2 sets the time and then the date; every other key, or a failed scan, goes on.
void elegir_arranque()
{
    keypad_wait_any_keydown();
    SCANCODE = keypad_scan();
    if (SCANCODE != KEYPAD_KEY2)
        return;
    while (!cambiarHora()) { }
    while (!cambiarFecha()) { }
}

void pantalla_bienvenida()
{
    rtc_time_t ahora;
    lcd_clear();
    rtc_gettime(&ahora);
    lcd_putint_x2(20, 5, BLACK, ahora.mday);
    lcd_puts_x2(50, 5, BLACK, "/");
    lcd_putint_x2(65, 5, BLACK, ahora.mon);
    lcd_puts_x2(100, 5, BLACK, "/");
    lcd_putint_x2(115, 5, BLACK, ahora.year);
    lcd_puts_x2(80, 50, BLACK, "BIENVENIDOS  ");
    lcd_puts_x2(40, 100, BLACK, "A SUPERMERCADOS");
    lcd_puts_x2(130, 150, BLACK, "TORV");
    lcd_puts(20, 200, BLACK, "Pulsa cualquier tecla para empezar");
}

} // namespace

extern "C" int main(void)
{
    iniciar_placa();
    pantalla_inicio();
    elegir_arranque();
    pantalla_bienvenida();
    scale_init(); // after every driver that resets the timers' prescalers
    keypad_wait_any_keyup();
    STATE = menu;
    segs_off();
    keypad_open(isr_keypad);
    SCANCODE = 0xff;
    REFRESCAR = 1;
    for (;;)
        machine();
}
