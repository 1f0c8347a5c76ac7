// Real-time clock: the calendar as a record of plain numbers, and the tick interrupt.
#ifndef RTC_H
#define RTC_H

#include "common_types.h"

// Calendar record; every field holds a plain number (not BCD), year within the century.
typedef struct {
    uint8 sec;
    uint8 min;
    uint8 hour;
    uint8 mday;
    uint8 wday;
    uint8 mon;
    uint8 year;
} rtc_time_t;

extern "C" {

// Stops alarms and sets the clock to 1/1/13 00:00:00, day of week 2.
void rtc_init(void);
void rtc_puttime(rtc_time_t* rtc_time);
void rtc_gettime(rtc_time_t* rtc_time);

// Installs isr for the tick, which then comes every (tick_count + 1) / 128 s. The handler
// must clear BIT_TICK in I_ISPC before it returns.
void rtc_open(void (*isr)(void), uint8 tick_count);
void rtc_close(void);
}

#endif
