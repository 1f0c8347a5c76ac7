// The debugging options as a user gets them wrong: each is refused with exit status 2 and
// a message that says what is wrong.
#include <gtest/gtest.h>

#include "loopback_socket.h"
#include "sim_run.h"

namespace {

// Each case runs the simulator with its arguments after a common headless prefix, then looks for
// the case's message as a substring of the captured error text. The checks are EXPECTs, so one
// wrong case doesn't hide the ones after it.
TEST(DebugOptions, BadSetUpsAreUsageErrorsThatSayWhy)
{
    // Holds a port for the whole test, so that the first case's listen has to fail; it must stay
    // alive until the loop is done.
    const test::TakenPort taken;
    const std::string port = taken.number();
    struct Case {
        std::string args, message;
    };
    // A case supplies whatever else its options need, so that only one complaint is left: `--gdb
    // 0` is there where a missing `--gdb` would be reported instead, and `/dev/null` serves as a
    // trace file that can be opened. A message as short as `--gdb` only checks that the refusal
    // names the option.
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
        { "--reverse-memory 64", "--reverse-memory sizes gdb's reverse execution; add --gdb PORT" },
        { "--gdb 0 --reverse-memory 12x", "--reverse-memory" },
        { "--gdb 0 --reverse-memory -1", "--reverse-memory" },
        { "--gdb 0 --reverse-memory 2000000", "--reverse-memory" },
        { "--gdb 0 --cpu unicorn --reverse-memory 64", "reverse execution needs --cpu interpreter" },
    };
    for (const Case& c : cases) {
        // The time limit ends a run whose bad options were accepted, so that it fails on its
        // status.
        test::SimRun run = test::run_sim("--headless --max-time 1s " + c.args);
        EXPECT_EQ(run.status, 2) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
    }
}

} // namespace
