// The window's run loop: virtual time follows the wall clock, the board runs in short
// slices, and between them the loop sleeps in SDL_WaitEventTimeout, so an idle board costs
// little.
#include "window.h"

#include <cstdio>

#include "board_window.h"
#include "pacer.h"

namespace frontend {

int run_window(board::Board& board, const WindowOptions& options, const std::function<void()>& poll)
{
    std::unique_ptr<BoardWindow> window;
    try {
        window = std::make_unique<BoardWindow>(board, options.scale);
    } catch (const WindowError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s (add --headless to run without a window)\n", e.what());
        return 2;
    }
    if (options.opened)
        options.opened(*window);
    Pacer pacer(board);
    window->redraw_if_changed();
    while (window->handle_events(pacer.wait_ms())) {
        if (poll)
            poll();
        pacer.set_paused(window->paused());
        catch_up_with_taps(pacer, window->held(), options.max_time);
        window->redraw_if_changed();
        if (board.now() >= options.max_time)
            break;
    }
    return 0;
}

} // namespace frontend
