/*
 * Joins the board's uart0 to this process: a sink copies each byte it sends to standard output,
 * and poll() passes standard input on in chunks until a read brings nothing, which sets closed_
 * for good.
 */
#include "terminal.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>

namespace frontend {

Terminal::Terminal(board::Board& board)
    : board_(board)
{
    // The sink captures nothing, so it holds no reference to this object.
    board_.uart0().add_sink([](std::uint8_t byte, board::Cycles) {
        std::fputc(byte, stdout);
        std::fflush(stdout);
    });
}

Terminal::~Terminal()
{
    std::fflush(stdout);
}

void Terminal::poll()
{
    while (!closed_) {
        pollfd fd { STDIN_FILENO, POLLIN, 0 };
        if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP))) {
            return;
        }
        char buffer[256];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            closed_ = true;
            return;
        }
        std::string bytes(buffer, static_cast<std::size_t>(n));
        board_.input("uart", [&] { board_.uart0().send_to_board(bytes); });
    }
}

} // namespace frontend
