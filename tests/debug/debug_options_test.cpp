// The debugging options as a user gets them wrong: each is refused with exit status 2 and
// a message that says what is wrong.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim_run.h"

namespace {

// A port that something else already listens on.
int taken_port(int& fd)
{
    fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(fd, 1);
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

TEST(DebugOptions, BadSetUpsAreUsageErrorsThatSayWhy)
{
    int fd = -1;
    const std::string port = std::to_string(taken_port(fd));
    struct Case {
        std::string args, message;
    };
    const Case cases[] = {
        { "--gdb " + port, "cannot listen on 127.0.0.1:" + port },
        { "--gdb 70000", "--gdb" },
        { "--gdb 0 --cpu unicorn --block-timing", "need exact timing" },
        { "--profile /nonexistent/dir/sale.folded", "/nonexistent/dir/sale.folded: cannot be written" },
        { "--trace-irq /nonexistent/dir/irq.txt", "/nonexistent/dir/irq.txt: cannot be written" },
    };
    for (const Case& c : cases) {
        test::SimRun run = test::run_sim("--headless --max-time 1s " + c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    }
    close(fd);
}

} // namespace
