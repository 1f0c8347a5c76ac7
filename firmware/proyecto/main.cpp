// Bring-up entry point: starts the board and the serial console, then idles. The
// checkout application replaces this file's body with its own start-up sequence.
#include "system.h"
#include "uart.h"

extern "C" int main(void)
{
    sys_init();
    uart0_init();
    for (;;) {
    }
}
