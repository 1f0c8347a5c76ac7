// Serial port 0 on a pseudo-terminal. Its terminal side stays open here as well, in raw
// mode, so that the line does not hang up between two terminal programs and what the
// firmware sent before one attached waits for it in the terminal's input queue.
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "serial_endpoint.h"

namespace frontend {

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw SerialError("cannot make a pseudo-terminal: " + what + ": " + std::strerror(errno));
}

class PtyEndpoint final : public SerialEndpoint {
public:
    explicit PtyEndpoint(std::string& path)
    {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master_ < 0)
            fail("posix_openpt");
        if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            fail("grantpt/unlockpt");
        const char* name = ::ptsname(master_);
        if (!name)
            fail("ptsname");
        path = name;
        terminal_ = ::open(name, O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (terminal_ < 0)
            fail(path);
        termios mode {};
        if (::tcgetattr(terminal_, &mode) != 0)
            fail("tcgetattr");
        ::cfmakeraw(&mode);
        ::cfsetspeed(&mode, B115200);
        if (::tcsetattr(terminal_, TCSANOW, &mode) != 0)
            fail("tcsetattr");
    }
    ~PtyEndpoint() override
    {
        if (terminal_ >= 0)
            ::close(terminal_);
        if (master_ >= 0)
            ::close(master_);
    }

    std::string read_available() override
    {
        std::string bytes;
        char buffer[256];
        for (;;) {
            ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0)
                break; // EAGAIN: nothing more for now
            bytes.append(buffer, static_cast<std::size_t>(n));
        }
        return bytes;
    }

    void write(const std::string& bytes) override
    {
        // A full queue (nobody reading for a long time) loses the rest, as a line would.
        [[maybe_unused]] ssize_t written = ::write(master_, bytes.data(), bytes.size());
    }

    std::vector<int> wait_fds() const override { return { master_ }; }

private:
    int master_ = -1;
    int terminal_ = -1;
};

} // namespace

std::unique_ptr<SerialEndpoint> open_pty_endpoint(std::string& path)
{
    return std::make_unique<PtyEndpoint>(path);
}

} // namespace frontend
