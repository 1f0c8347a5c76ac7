// Fixed-point types over the integer types of the same width and signedness, their
// limits and their arithmetic. The number of fractional bits is not part of a type:
// every macro takes it as an argument (q).
#ifndef FIX_TYPES_H
#define FIX_TYPES_H

#include "common_types.h"

typedef int8 fix8;
typedef int16 fix16;
typedef int32 fix32;
typedef int64 fix64;
typedef uint8 ufix8;
typedef uint16 ufix16;
typedef uint32 ufix32;
typedef uint64 ufix64;

#define MAX_FIX8 ((fix8)0x7f)
#define MIN_FIX8 ((fix8)0x80)
#define MAX_FIX16 ((fix16)0x7fff)
#define MIN_FIX16 ((fix16)0x8000)
#define MAX_FIX32 ((fix32)0x7fffffff)
#define MIN_FIX32 ((fix32)0x80000000)
#define MAX_FIX64 ((fix64)0x7fffffffffffffff)
#define MIN_FIX64 ((fix64)0x8000000000000000)
#define MAX_UFIX8 ((ufix8)0xff)
#define MAX_UFIX16 ((ufix16)0xffff)
#define MAX_UFIX32 ((ufix32)0xffffffff)
#define MAX_UFIX64 ((ufix64)0xffffffffffffffff)
#define MIN_UFIX8 ((ufix8)0)
#define MIN_UFIX16 ((ufix16)0)
#define MIN_UFIX32 ((ufix32)0)
#define MIN_UFIX64 ((ufix64)0)

#define FADD(a, b) ((a) + (b))
#define FSUB(a, b) ((a) - (b))
#define FMUL(a, b, q) (((a) * (b)) >> (q))
#define FDIV(a, b, q) (((a) << (q)) / (b))
#define FADDI(a, i, q) ((a) + ((i) << (q)))
#define FSUBI(a, i, q) ((a) - ((i) << (q)))
#define FMULI(a, i) ((a) * (i))
#define FDIVI(a, i) ((a) / (i))
#define FCONV(a, q1, q2) (((q2) > (q1)) ? (a) << ((q2) - (q1)) : (a) >> ((q1) - (q2)))
#define FADDG(a, b, q1, q2, q3) (FCONV(a, q1, q3) + FCONV(b, q2, q3))
#define FSUBG(a, b, q1, q2, q3) (FCONV(a, q1, q3) - FCONV(b, q2, q3))
#define FMULG(a, b, q1, q2, q3) FCONV((a) * (b), (q1) + (q2), q3)
#define FDIVG(a, b, q1, q2, q3) (FCONV(a, q1, (q2) + (q3)) / (b))
#define TOFIX(t, d, q) ((t)((d) * (double)(1ULL << (q))))
#define TOFLT(a, q) ((double)(a) / (double)(1ULL << (q)))

#endif
