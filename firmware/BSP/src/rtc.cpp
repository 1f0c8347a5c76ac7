// Real-time clock: a fixed start date, the calendar read and written as plain numbers,
// and the tick interrupt.
#include "rtc.h"

#include "s3c44b0x.h"
#include "s3cev40.h"
#include "system.h"

static constexpr uint32 RTCCON_ENABLE = 0x1;
static constexpr uint32 TICNT_ENABLE = 0x80;
static constexpr uint32 TICNT_COUNT = 0x7f;

static uint8 to_bcd(uint8 value)
{
    return (uint8)((value / 10) * 16 + value % 10);
}

static uint8 from_bcd(uint32 reg)
{
    uint32 bcd = reg & 0xff;
    return (uint8)((bcd & 0xf) + 10 * (bcd >> 4));
}

// The tick handler reads the calendar as well. Keeping the tick masked while RTCCON
// bit 0 is set means its bracket can neither close this one early nor see a calendar
// half written; the tick is only delayed, its pending bit stays set. Returns whether
// the tick was masked already, for close_calendar.
static uint32 open_calendar(void)
{
    uint32 tick_was_masked = INTMSK & BIT_TICK;
    if (!tick_was_masked) {
        update_bits(INTMSK, BIT_TICK, BIT_TICK);
    }
    RTCCON = RTCCON | RTCCON_ENABLE;
    return tick_was_masked;
}

static void close_calendar(uint32 tick_was_masked)
{
    RTCCON = RTCCON & ~RTCCON_ENABLE;
    if (!tick_was_masked) {
        update_bits(INTMSK, BIT_TICK, 0);
    }
}

extern "C" void rtc_init(void)
{
    TICNT = 0x80;
    RTCALM = 0x0;
    RTCRST = 0x0;
    RTCCON = RTCCON | RTCCON_ENABLE;
    BCDYEAR = 0x13;
    BCDMON = 0x01;
    BCDDAY = 0x01;
    BCDDATE = 0x02;
    BCDHOUR = 0x00;
    BCDMIN = 0x00;
    BCDSEC = 0x00;
    ALMYEAR = 0;
    ALMMON = 0;
    ALMDAY = 0;
    ALMHOUR = 0;
    ALMMIN = 0;
    ALMSEC = 0;
    RTCCON = RTCCON & ~RTCCON_ENABLE;
}

extern "C" void rtc_puttime(rtc_time_t* rtc_time)
{
    uint32 tick_was_masked = open_calendar();
    BCDYEAR = to_bcd(rtc_time->year);
    BCDMON = to_bcd(rtc_time->mon);
    BCDDAY = to_bcd(rtc_time->mday);
    BCDDATE = to_bcd(rtc_time->wday);
    BCDHOUR = to_bcd(rtc_time->hour);
    BCDMIN = to_bcd(rtc_time->min);
    BCDSEC = to_bcd(rtc_time->sec);
    close_calendar(tick_was_masked);
}

// One pass over the calendar, seconds last.
static void read_calendar(rtc_time_t* rtc_time)
{
    rtc_time->year = from_bcd(BCDYEAR);
    rtc_time->mon = from_bcd(BCDMON);
    rtc_time->mday = from_bcd(BCDDAY);
    rtc_time->wday = from_bcd(BCDDATE);
    rtc_time->hour = from_bcd(BCDHOUR);
    rtc_time->min = from_bcd(BCDMIN);
    rtc_time->sec = from_bcd(BCDSEC);
}

// Seconds at 0 may mean the clock carried into a new minute during the pass: a second
// pass then reads every field after the carry.
extern "C" void rtc_gettime(rtc_time_t* rtc_time)
{
    uint32 tick_was_masked = open_calendar();
    read_calendar(rtc_time);
    if (rtc_time->sec == 0) {
        read_calendar(rtc_time);
    }
    close_calendar(tick_was_masked);
}

extern "C" void rtc_open(void (*isr)(void), uint8 tick_count)
{
    pISR_TICK = (uint32)isr;
    I_ISPC = BIT_TICK;
    update_bits(INTMSK, BIT_GLOBAL | BIT_TICK, 0);
    TICNT = TICNT | TICNT_ENABLE | (tick_count & TICNT_COUNT);
}

extern "C" void rtc_close(void)
{
    TICNT = 0;
    update_bits(INTMSK, BIT_TICK, BIT_TICK);
    pISR_TICK = (uint32)isr_TICK_dummy;
}
