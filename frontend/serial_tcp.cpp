// Serial port 0 on a TCP port of 127.0.0.1: one client at a time, the raw bytes both ways
// (nc, socat, telnet without negotiation). While no client is connected the firmware's
// bytes are lost, as on an unplugged line.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "serial_endpoint.h"

namespace frontend {

namespace {

class TcpEndpoint final : public SerialEndpoint {
public:
    // The port goes both ways: with 0 the system picks a free one, and the number actually bound
    // is written back for the caller.
    explicit TcpEndpoint(int& port)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (listener_ < 0)
            fail("socket", port);
        // Lets a restart bind the port while connections of an earlier run are still in TIME_WAIT.
        int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            fail("bind", port);
        if (::listen(listener_, 4) != 0)
            fail("listen", port);
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~TcpEndpoint() override
    {
        drop_client();
        ::close(listener_);
    }

    std::string read_available() override
    {
        std::string bytes;
        accept_waiting_client();
        char buffer[256];
        // Ends when the client has nothing more to read or when no client is left. A result of 0
        // is the peer's orderly close and takes the last branch, so one call can return the bytes
        // of two clients in a row.
        while (client_ >= 0) {
            ssize_t n = ::recv(client_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) {
                bytes.append(buffer, static_cast<std::size_t>(n));
            } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                break;
            } else {
                drop_client(); // it left: the next one waiting takes the line
                accept_waiting_client();
            }
        }
        return bytes;
    }

    void write(const std::string& bytes) override
    {
        accept_waiting_client();
        if (client_ < 0)
            return;
        // MSG_DONTWAIT keeps a slow client from stalling the caller: a full socket buffer loses
        // bytes but not the connection. MSG_NOSIGNAL turns a write to a closed connection into an
        // error, which drops the client, where SIGPIPE would by default end the process.
        if (::send(client_, bytes.data(), bytes.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0 && errno != EAGAIN
            && errno != EWOULDBLOCK && errno != EINTR) {
            drop_client();
        }
    }

    // While a client is connected the listener is not watched; later callers wait in its backlog.
    std::vector<int> wait_fds() const override { return { client_ >= 0 ? client_ : listener_ }; }

private:
    [[noreturn]] void fail(const char* what, int port)
    {
        // Saved first because close may change errno. The listener is closed here since a
        // constructor that throws never runs its destructor.
        int error = errno;
        if (listener_ >= 0)
            ::close(listener_);
        errno = error;
        throw SerialError(
            "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + what + ": " + std::strerror(errno));
    }

    void accept_waiting_client()
    {
        // The listener does not block, so with nobody waiting this yields -1, which again means no
        // client.
        if (client_ < 0)
            client_ = ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }

    void drop_client()
    {
        if (client_ >= 0)
            ::close(client_);
        client_ = -1;
    }

    int listener_ = -1;
    int client_ = -1;
};

} // namespace

std::unique_ptr<SerialEndpoint> open_tcp_endpoint(int& port)
{
    return std::make_unique<TcpEndpoint>(port);
}

} // namespace frontend
