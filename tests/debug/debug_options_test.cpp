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
        { "--trace-exec /nonexistent/dir/exec.txt",
            "--trace-exec: /nonexistent/dir/exec.txt: cannot be written" },
        { "--trace-exec-range lcd_init", "limit --trace-exec FILE" },
        { "--trace-exec /dev/null --trace-exec-range no_such_function", "'no_such_function' is neither" },
        { "--trace-exec /dev/null --trace-exec-range 0x0c100100-0x0c100000", "ends before it starts" },
        { "--trace-exec /dev/null --trace-exec-range 0xzz-lcd_init", "'0xzz' is neither" },
        { "--trace-exec /dev/null --trace-exec-from 2x", "--trace-exec-from: '2x' is not a duration" },
        { "--trace-exec /dev/null --trace-exec-from 2s --trace-exec-to 1s", "must come after" },
        { "--trace-exec /dev/null --block-timing", "need exact timing" },
        { "--gdb-full-speed", "add --headless and --gdb PORT" },
        { "--gdb 0 --gdb-full-speed --realtime", "contradict" },
        { "--gdb 0 --gdb-full-speed --script /dev/null", "without a script" },
    };
    for (const Case& c : cases) {
        test::SimRun run = test::run_sim("--headless --max-time 1s " + c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    }
    close(fd);
}

} // namespace
