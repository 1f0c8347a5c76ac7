// Fixed-width types and the small names shared by every driver and the application.
#ifndef COMMON_TYPES_H
#define COMMON_TYPES_H

#include <stdint.h>

typedef uint8_t boolean;
typedef int8_t int8;
typedef uint8_t uint8;
typedef int16_t int16;
typedef uint16_t uint16;
typedef int32_t int32;
typedef uint32_t uint32;
typedef int64_t int64;
typedef uint64_t uint64;

#define TRUE (1)
#define FALSE (0)
#define ON (1)
#define OFF (0)

#ifndef NULL
#define NULL (0)
#endif

#endif
