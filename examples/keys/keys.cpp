// Keys: every key pressed on the keypad shows on the seven-segment digit and on the LCD.
// The keypad's interrupt does it, with the drivers of the scale's board-support package.
#include "keypad.h"
#include "lcd.h"
#include "s3c44b0x.h"
#include "s3cev40.h"
#include "segs.h"
#include "system.h"

namespace {

// Where the texts go on the 320x240 panel: 8x16-pixel cells, x and y of the top left.
constexpr uint16 TITLE_X = 8, TITLE_Y = 8; // double size: 16x32 cells
constexpr uint16 HINT_X = 8, HINT_Y = 48;
constexpr uint16 KEY_X = 8, KEY_Y = 80, KEY_VALUE_X = KEY_X + 8 * 10;
constexpr uint16 COUNT_X = 8, COUNT_Y = 100, COUNT_VALUE_X = COUNT_X + 8 * 14;

// Written only inside the interrupt.
int32 keys_pressed;

} // namespace

// The handler of external interrupt 1, which the keypad's line raises when a key goes
// down. The IRQ attribute makes the compiler save every register it uses and return with
// the instruction that leaves IRQ mode.
extern "C" void isr_keypad(void) __attribute__((interrupt("IRQ")));

extern "C" void isr_keypad(void)
{
    // Waits out the contact bounce, reads the key, and waits until it is released and
    // settled; KEYPAD_FAILURE for a press too short to read.
    uint8 key = keypad_getchar_down();
    // Served: clears the request in the interrupt controller, and with it those of the
    // contact's bounces. A key that goes down from here on, while the handler draws, sets
    // it again, and the handler runs once more when it returns.
    I_ISPC = BIT_KEYPAD;
    if (key != KEYPAD_FAILURE) {
        keys_pressed++;
        segs_putchar(key);
        lcd_puthex(KEY_VALUE_X, KEY_Y, BLACK, key);
        lcd_putint(COUNT_VALUE_X, COUNT_Y, BLACK, keys_pressed);
    }
}

extern "C" int main(void)
{
    // The chip: watchdog off, MCLK at 64 MHz, every clock on, the interrupt controller in
    // vectored mode with every source masked and a trap handler in every slot of the
    // handler table, IRQs on in the core, the ports (the keypad's line PG1 as external
    // interrupt 1 on its falling edge) and UART0, which shows the BSP's banner.
    sys_init();
    // The timers that the drivers' delays use, the digit (dark), and the LCD: controller
    // set up on the frame buffer lcd_buffer, cleared to white, switched on.
    keypad_init();
    segs_init();
    lcd_init();
    lcd_clear();
    lcd_on();

    lcd_puts_x2(TITLE_X, TITLE_Y, BLACK, "KEYS");
    lcd_puts(KEY_X, KEY_Y, BLACK, "Last key:");
    lcd_puts(COUNT_X, COUNT_Y, BLACK, "Keys pressed:");
    lcd_putint(COUNT_VALUE_X, COUNT_Y, BLACK, 0);

    // isr_keypad into the keypad's slot of the handler table; its interrupt (and the
    // global mask bit) unmasked. It also clears a request still pending, so a key pressed
    // before this line is not seen.
    keypad_open(isr_keypad);

    // Drawn once keys are taken: when it shows, a key pressed is seen.
    lcd_puts(HINT_X, HINT_Y, BLACK, "Press a key on the keypad.");

    // Everything else happens in the interrupt.
    for (;;) { }
}
