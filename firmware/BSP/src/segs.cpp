// Seven-segment display driver. The latch is write-only, so the driver keeps what it
// last showed.
#include "segs.h"

#include "s3cev40.h"

// Active-low patterns of the digits 0..F; bit 7 a, 6 b, 5 c, 4 point, 3 d, 2 e, 1 g, 0 f.
// The 9 has no bottom bar; no pattern lights the point.
static constexpr uint8 hex2segs[16] = {
    0x12, // 0
    0x9f, // 1
    0x31, // 2
    0x15, // 3
    0x9c, // 4
    0x54, // 5
    0x50, // 6
    0x1f, // 7
    0x10, // 8
    0x1c, // 9
    0x18, // A
    0xd0, // b
    0x72, // C
    0x91, // d
    0x70, // E
    0x78, // F
};

static uint8 state = SEGS_OFF;

extern "C" void segs_init(void)
{
    segs_off();
}

extern "C" void segs_off(void)
{
    state = SEGS_OFF;
    SEGS = state;
}

extern "C" void segs_putchar(uint8 n)
{
    state = n & 0x0f;
    SEGS = hex2segs[state];
}

extern "C" uint8 segs_status(void)
{
    return state;
}
