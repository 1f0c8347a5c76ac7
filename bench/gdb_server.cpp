// The gdb server's speed as a debugger sees it: the round trip of a 'g' packet (all
// registers) on a halted board, and gdb's load of scale.elf into an empty SDRAM.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "gdb_client.h"
#include "harness.h"
#include "loopback_socket.h"
#include "sim_process.h"

namespace {

using Clock = std::chrono::steady_clock;

int connect_to(int port)
{
    int fd = test::connect_to_loopback(port);
    if (fd < 0)
        throw std::runtime_error("cannot connect");
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

// Sends a packet and reads up to the end of its reply.
void ask(int fd, const std::string& packet)
{
    send(fd, packet.data(), packet.size(), 0);
    std::string got;
    char buffer[512];
    while (got.size() < 3 || got[got.size() - 3] != '#') {
        ssize_t n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            throw std::runtime_error("connection closed");
        got.append(buffer, static_cast<std::size_t>(n));
    }
}

void g_round_trip()
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--max-time", "600s" });
    int fd = connect_to(sim.port());
    ask(fd, "$QStartNoAckMode#b0");
    send(fd, "+", 1, 0);
    constexpr int COUNT = 5000;
    for (int i = 0; i < 100; ++i)
        ask(fd, "$g#67");
    auto start = Clock::now();
    for (int i = 0; i < COUNT; ++i)
        ask(fd, "$g#67");
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("'g' packet round trip (no-ack mode): %.1f us (%d packets)\n", seconds / COUNT * 1e6, COUNT);
    close(fd);
}

// Timed inside gdb, so that starting gdb and reading the ELF's symbols do not count.
void load_time()
{
    test::SimProcess sim(S3CEV40_SIM, { "--headless", "--no-firmware", "--max-time", "600s" });
    test::GdbRun gdb = test::run_gdb(sim.port(), test::firmware_elf(),
        { "python import time; start = time.time()", "load",
            "python print('gdb load of scale.elf: %.1f ms' % ((time.time() - start) * 1000))", "detach" });
    auto at = gdb.output.find("gdb load of scale.elf");
    std::printf("%s", at == std::string::npos ? gdb.output.c_str() : gdb.output.substr(at).c_str());
}

} // namespace

int main()
{
    g_round_trip();
    load_time();
    return 0;
}
