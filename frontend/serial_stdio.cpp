// Serial port 0 on this process's standard input and output; at a terminal, in raw mode
// with the line and the Ctrl-A keys handled here.
#include <poll.h>
#include <unistd.h>

#include <cstdio>

#include "raw_terminal.h"
#include "serial_endpoint.h"
#include "terminal_line.h"

namespace frontend {

namespace {

void write_out(const std::string& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

class StdioEndpoint final : public SerialEndpoint {
public:
    explicit StdioEndpoint(bool input)
        : input_open_(input)
    {
    }
    ~StdioEndpoint() override { std::fflush(stdout); }

    std::string read_available() override
    {
        std::string bytes;
        // False from the reader is latched here, so standard input is not read again once it has
        // ended.
        if (input_open_)
            input_open_ = read_stdin_available(bytes); // after its end the line stays quiet
        return bytes;
    }

    void write(const std::string& bytes) override { write_out(bytes); }

    std::vector<int> wait_fds() const override
    {
        return input_open_ ? std::vector<int> { STDIN_FILENO } : std::vector<int> {};
    }

private:
    bool input_open_;
};

// A terminal on standard input: what is typed is edited and echoed by the line, which
// hands the finished lines over and does what the Ctrl-A keys ask for.
class TerminalEndpoint final : public SerialEndpoint {
public:
    explicit TerminalEndpoint(const TerminalCommands& commands)
        : line_(commands)
    {
    }
    ~TerminalEndpoint() override { std::fflush(stdout); }

    std::string read_available() override
    {
        std::string typed, echo;
        if (input_open_)
            input_open_ = read_stdin_available(typed);
        std::string lines = line_.feed(typed, echo);
        write_out(echo);
        return lines;
    }

    void write(const std::string& bytes) override { write_out(bytes); }

    std::vector<int> wait_fds() const override
    {
        return input_open_ ? std::vector<int> { STDIN_FILENO } : std::vector<int> {};
    }

private:
    RawTerminal raw_;
    TerminalLine line_;
    bool input_open_ = true;
};

} // namespace

bool read_stdin_available(std::string& bytes, std::size_t most)
{
    for (std::size_t read = 0; read < most;) {
        pollfd fd { STDIN_FILENO, POLLIN, 0 };
        if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP)))
            return true;
        char buffer[512];
        ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        bytes.append(buffer, static_cast<std::size_t>(n));
        read += static_cast<std::size_t>(n);
    }
    return true;
}

std::unique_ptr<SerialEndpoint> open_stdio_endpoint(bool input, const TerminalCommands* commands)
{
    if (input && commands && ::isatty(STDIN_FILENO))
        return std::make_unique<TerminalEndpoint>(*commands);
    return std::make_unique<StdioEndpoint>(input);
}

} // namespace frontend
