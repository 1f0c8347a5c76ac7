// Matrix keypad driver. Every operation reads the hardware afresh; nothing is kept.
#include "keypad.h"

#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"
#include "timers.h"

// A byte read at one of these offsets selects one row: the address line among A1..A4
// that the offset holds low. Listed in scan order; 0x1c (not 0xfd) reaches row 0.
static constexpr uint32 ROW_OFFSETS[4] = { 0x1c, 0xfb, 0xf7, 0xef };
static constexpr uint8 ROW_KEYS_MASK = 0x0f;
static constexpr uint8 NO_KEY_IN_ROW = 0x0f;

// PDATG bit 1: the keypad's line, low while any key is down.
static constexpr uint32 KEYPAD_LINE = 1u << 1;

static uint8 read_row(int row)
{
    return KEYPAD_ADDR[ROW_OFFSETS[row]] & ROW_KEYS_MASK;
}

static bool any_key_down(void)
{
    return (PDATG & KEYPAD_LINE) == 0;
}

static void wait_any_down(void)
{
    while (!any_key_down()) { }
}

static void wait_all_up(void)
{
    while (any_key_down()) { }
}

// Row 0: of several keys held, the one on the highest data bit wins.
static uint8 first_row_column(uint8 keys)
{
    for (uint8 column = 0; column < 3; ++column) {
        if ((keys & (0x8u >> column)) == 0) {
            return column;
        }
    }
    return 3;
}

// The other rows yield a column only for a single key held in the row.
static uint8 single_key_column(uint8 keys)
{
    switch (keys) {
    case 0x7: return 0;
    case 0xb: return 1;
    case 0xd: return 2;
    case 0xe: return 3;
    default: return KEYPAD_FAILURE;
    }
}

extern "C" void keypad_init(void)
{
    timers_init();
}

extern "C" uint8 keypad_scan(void)
{
    uint8 keys = read_row(0);
    if (keys != NO_KEY_IN_ROW) {
        return first_row_column(keys);
    }
    for (int row = 1; row < 4; ++row) {
        uint8 column = single_key_column(read_row(row));
        if (column != KEYPAD_FAILURE) {
            return (uint8)(4 * row + column);
        }
    }
    return KEYPAD_FAILURE;
}

extern "C" uint8 keypad_status(uint8 scancode)
{
    return keypad_scan() == scancode ? KEY_DOWN : KEY_UP;
}

extern "C" void keypad_wait_keydown(uint8 scancode)
{
    for (;;) {
        while (keypad_scan() != scancode) { }
        sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
        if (keypad_scan() == scancode) {
            return;
        }
        // Another key, or none, after the debounce: wait for a clean start.
        wait_all_up();
        sw_delay_ms(KEYPAD_KEYUP_DELAY);
    }
}

extern "C" void keypad_wait_keyup(uint8 scancode)
{
    keypad_wait_keydown(scancode);
    wait_all_up();
    sw_delay_ms(KEYPAD_KEYUP_DELAY);
}

extern "C" void keypad_wait_any_keydown(void)
{
    wait_any_down();
    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
}

extern "C" void keypad_wait_any_keyup(void)
{
    keypad_wait_any_keydown();
    wait_all_up();
    sw_delay_ms(KEYPAD_KEYUP_DELAY);
}

extern "C" uint8 keypad_getchar(void)
{
    keypad_wait_any_keydown();
    uint8 scancode = keypad_scan();
    keypad_wait_any_keyup();
    return scancode;
}

extern "C" uint8 keypad_getchar_down(void)
{
    if (!any_key_down()) {
        return KEYPAD_FAILURE;
    }
    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
    uint8 scancode = keypad_scan();
    if (scancode == KEYPAD_FAILURE) {
        return KEYPAD_FAILURE;
    }
    // keypad_wait_any_keyup, save that a key already up is not waited for again.
    if (any_key_down()) {
        sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
    }
    wait_all_up();
    sw_delay_ms(KEYPAD_KEYUP_DELAY);
    return scancode;
}

extern "C" uint8 keypad_getchartime(uint16* ms)
{
    wait_any_down();
    timer3_start();
    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
    uint8 scancode = keypad_scan();
    wait_all_up();
    uint16 elapsed = (uint16)(timer3_stop() / 10);
    if (ms != NULL) {
        *ms = elapsed;
    }
    sw_delay_ms(KEYPAD_KEYUP_DELAY);
    return scancode;
}

// Both the press and the release must come within ms milliseconds.
extern "C" uint8 keypad_timeout_getchar(uint16 ms)
{
    timer3_start_timeout(timer3_timeout_counts(ms));
    while (!any_key_down() && timer3_timeout() == 0) { }
    timer3_stop();
    if (timer3_timeout() == 1) {
        return KEYPAD_TIMEOUT;
    }
    sw_delay_ms(KEYPAD_KEYDOWN_DELAY);
    uint8 scancode = keypad_scan();
    timer3_start_timeout(timer3_timeout_counts(ms));
    while (any_key_down() && timer3_timeout() == 0) { }
    timer3_stop();
    if (timer3_timeout() == 1) {
        return KEYPAD_TIMEOUT;
    }
    sw_delay_ms(KEYPAD_KEYUP_DELAY);
    return scancode;
}

extern "C" void keypad_open(void (*isr)(void))
{
    pISR_KEYPAD = (uint32)isr;
    // Clears the pending flags of external interrupts 4 to 7; the keypad's line has none.
    EXTINTPND = 0xffffffff;
    I_ISPC = BIT_KEYPAD;
    update_bits(INTMSK, BIT_GLOBAL | BIT_KEYPAD, 0);
}

extern "C" void keypad_close(void)
{
    update_bits(INTMSK, BIT_KEYPAD, BIT_KEYPAD);
    pISR_KEYPAD = (uint32)isr_KEYPAD_dummy;
}
