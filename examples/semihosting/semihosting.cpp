// semihosting: a test program that prints its progress on the host's standard output and
// ends the run with its own verdict, through ARM semihosting (s3cev40-sim --semihosting).
// It adds up 1..10 into `sum`, where a scenario can read it, and returns 0 when the sum is
// right (the start-up makes the return value the run's exit status).
#include <stdint.h>

namespace {

constexpr uint32_t SYS_WRITE0 = 0x04;

// The semihosting call: the operation in r0, its argument in r1, the result back in r0.
uint32_t semihosting_call(uint32_t operation, const void* argument)
{
    register uint32_t r0 asm("r0") = operation;
    register const void* r1 asm("r1") = argument;
    asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

void print(const char* text)
{
    semihosting_call(SYS_WRITE0, text);
}

// Half a second or so of virtual time, so that a scenario sees the sum before the exit.
void pause()
{
    for (volatile uint32_t i = 0; i < 1000000; ++i) {
    }
}

} // namespace

// Read by the scenario with expect-mem: 55 once the program has added it up.
volatile uint32_t sum;

extern "C" int main()
{
    print("semihosting: adding 1..10\n");
    for (uint32_t i = 1; i <= 10; ++i)
        sum = sum + i;
    print(sum == 55 ? "semihosting: the sum is 55\n" : "semihosting: the sum is wrong\n");
    pause();
    return sum == 55 ? 0 : 1;
}
