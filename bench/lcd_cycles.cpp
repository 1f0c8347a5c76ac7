// Virtual-board cost of the LCD driver's main operations on the real firmware image:
// MCLK cycles (and instructions) per call, and the time that is at 64 MHz.
#include <cstdio>
#include <functional>

#include "harness.h"

namespace {

constexpr std::uint32_t MENU_BITMAP = 0x0c210000;
constexpr std::uint32_t SCRATCH = 0x0c500000;
constexpr std::uint32_t BLACK = 0xf;

// Works by differences: both counters are read before and after `call`, so the totals already run
// up by set-up or earlier measurements drop out. Guest work done inside `call` is all charged to
// `what`.
void measure(test::Harness& harness, const char* what, const std::function<void()>& call)
{
    board::Board& board = harness.board();
    board::Cycles start = board.now();
    std::uint64_t instructions = board.instructions();
    call();
    board::Cycles cycles = board.now() - start;
    // At 64 MHz, 64,000 cycles print as 1.000 ms.
    std::printf("%-34s %10llu cycles %9llu instructions %9.3f ms\n", what,
        static_cast<unsigned long long>(cycles),
        static_cast<unsigned long long>(board.instructions() - instructions),
        board.seconds_from_cycles(cycles) * 1000.0);
}

} // namespace

int main()
{
    test::Harness harness;
    // Sixteen characters, matching the label of the lcd_puts_x2 row, which gets only this address;
    // the calls in between must leave the text intact.
    harness.write_string(SCRATCH, "PRECIO: 1234.56$");
    harness.call("lcd_init");

    // One harness serves every row, so each operation starts from the state the previous one left.
    measure(harness, "lcd_clear", [&] { harness.call("lcd_clear"); });
    measure(
        harness, "lcd_putWallpaper (MENU.bmp)", [&] { harness.call("lcd_putWallpaper", { MENU_BITMAP }); });
    measure(harness, "lcd_putchar", [&] { harness.call("lcd_putchar", { 8, 16, BLACK, 'A' }); });
    measure(harness, "lcd_putchar_x2", [&] { harness.call("lcd_putchar_x2", { 8, 16, BLACK, 'A' }); });
    measure(harness, "lcd_puts_x2 (16 characters)", [&] {
        harness.call("lcd_puts_x2", { 0, 100, BLACK, SCRATCH });
    });
    return 0;
}
