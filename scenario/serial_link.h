// The host end of serial port 0: what the firmware transmits goes to an endpoint as each
// byte leaves the transmitter, and what the endpoint receives enters the board through
// Board::input and travels to the UART at the line rate. Text is converted between the
// firmware's ISO-8859-1 and the endpoint's character set.
#pragma once

#include <memory>
#include <vector>

#include "board/board.h"
#include "frontend/serial_charset.h"
#include "frontend/serial_endpoint.h"

namespace scenario {

class SerialLink {
public:
    SerialLink(
        board::Board& board, std::unique_ptr<frontend::SerialEndpoint> endpoint, frontend::Charset charset);
    SerialLink(const SerialLink&) = delete;
    SerialLink& operator=(const SerialLink&) = delete;

    // Feeds whatever the endpoint has received, without blocking.
    void poll();
    std::vector<int> wait_fds() const { return endpoint_->wait_fds(); }

private:
    board::Board& board_;
    std::unique_ptr<frontend::SerialEndpoint> endpoint_;
    frontend::Charset charset_;
    frontend::Utf8ToLatin1 decoder_;
};

// The host end of serial port 0 as --serial names it: "stdio", "pty", "tcp:PORT" (0: any
// free port) or "none" (null). Says on standard error where a pty or TCP port is. Throws
// InputError for a malformed name, frontend::SerialError when it cannot be opened. "stdio"
// at a terminal takes its Ctrl-A keys to `commands` (see frontend/terminal_line.h).
std::unique_ptr<SerialLink> open_serial(board::Board& board, const std::string& mode,
    frontend::Charset charset, const frontend::TerminalCommands* commands = nullptr);
// --serial-charset: "auto" (the locale's), "latin1" or "utf8"; throws InputError.
frontend::Charset parse_charset(const std::string& name);

} // namespace scenario
