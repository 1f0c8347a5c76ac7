// Where the host end of serial port 0 goes: this process's terminal, a pseudo-terminal
// for picocom, minicom or screen, or a TCP port on 127.0.0.1 for nc, socat or telnet.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace frontend {

struct SerialError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class SerialEndpoint {
public:
    virtual ~SerialEndpoint() = default;
    // Bytes the far side has sent since the last call; never blocks.
    virtual std::string read_available() = 0;
    // Sends bytes to the far side; bytes nobody can take (no client, a full pty) are lost,
    // as on a line with nothing attached.
    virtual void write(const std::string& bytes) = 0;
    // Descriptors that become readable when there is something for read_available.
    virtual std::vector<int> wait_fds() const = 0;
};

struct TerminalCommands;
// Standard input and output; with `input` false only standard output (a display). With
// `commands`, a terminal on standard input is put in raw mode: the line is echoed and
// edited here and Ctrl-A keys do `commands` (terminal_line.h); they must outlive it.
std::unique_ptr<SerialEndpoint> open_stdio_endpoint(bool input, const TerminalCommands* commands = nullptr);
// Appends to `bytes` what standard input holds, without blocking, at most `most` bytes a
// call (an input that never runs dry, such as /dev/zero, still returns); false once it has
// ended.
constexpr std::size_t STDIN_READ_MOST = 1 << 16;
bool read_stdin_available(std::string& bytes, std::size_t most = STDIN_READ_MOST);
// A new pseudo-terminal in raw mode; `path` receives the name of its terminal side.
std::unique_ptr<SerialEndpoint> open_pty_endpoint(std::string& path);
// Listens on 127.0.0.1:port (0: any free port; `port` receives the one taken) and serves
// one client at a time; the next one waiting is taken when it leaves.
std::unique_ptr<SerialEndpoint> open_tcp_endpoint(int& port);

} // namespace frontend
