// The files a run takes in whole (the image, the script, a recording replayed as one) are
// read with a bound: a directory or a device is refused naming it, a file larger than the
// bound is refused before it is read, and a pipe or a FIFO is read up to the bound. Each
// refusal is a usage error (exit 2) with the file's name. /dev/zero as the image or the
// script once grew until memory ran out.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "files.h"
#include "sim_run.h"

namespace {

// A command line of the shell run to its end, its standard error kept.
test::SimRun run_shell(const std::string& command)
{
    const std::string err = test::temp_file("stderr.txt");
    const int raw = std::system(("(" + command + ") >/dev/null 2>" + err).c_str());
    return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, test::read_file(err) };
}

// A file of `size` bytes that takes no room on the disk.
std::string sparse_file(const std::string& name, off_t size)
{
    const std::string path = test::temp_file(name);
    std::ofstream(path).close();
    EXPECT_EQ(::truncate(path.c_str(), size), 0);
    return path;
}

TEST(InputFiles, DirectoriesDevicesAndFilesTooLargeAreRefusedNamingThem)
{
    const std::string dir = test::scratch_dir();
    struct Case {
        std::string args, message;
    };
    const std::string big_script = sparse_file("big.scn", (16 << 20) + 1);
    const std::string big_image = sparse_file("big.elf", (64 << 20) + 1);
    const Case cases[] = {
        { "/dev/zero", "s3cev40-sim: /dev/zero: is a device, not an image\n" },
        { "/dev/full", "s3cev40-sim: /dev/full: is a device, not an image\n" },
        { big_image, "s3cev40-sim: " + big_image + ": is larger than 64 MB\n" },
        { "--script /dev/zero", "s3cev40-sim: --script: /dev/zero: is a device, not a script\n" },
        { "--script /dev/null", "s3cev40-sim: --script: /dev/null: is a device, not a script\n" },
        { "--script " + dir, "s3cev40-sim: --script: " + dir + ": is a directory, not a script\n" },
        { "--script " + big_script, "s3cev40-sim: --script: " + big_script + ": is larger than 16 MB\n" },
        { "--script " + dir + "none.scn",
            "s3cev40-sim: --script: " + dir + "none.scn: cannot be read: No such file or directory\n" },
    };
    for (const Case& c : cases) {
        test::SimRun r = test::run_sim("--headless --max-time 1s " + c.args);
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_EQ(r.err, c.message) << c.args;
    }
}

// What a pipe or a FIFO holds is read as a file is, up to the same bound.
TEST(InputFiles, ScriptsFromAPipeOrAFifoRunAndAreBoundToo)
{
    const std::string sim = S3CEV40_SIM;
    const std::string log = test::temp_file("uart.txt");
    test::SimRun piped = run_shell("printf 'wait-uart \"Tolvane\" timeout 2s\\nquit\\n' | " + sim
        + " --headless --uart-log " + log + " --script /dev/stdin");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_NE(test::read_file(log).find("hecha por Tolvane"), std::string::npos);

    const std::string fifo = test::temp_file("script.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    test::SimRun from_fifo = run_shell(
        "(printf 'wait 10ms\\nexpect-segs 5\\n' >" + fifo + " &); " + sim + " --headless --script " + fifo);
    EXPECT_EQ(from_fifo.status, 1) << from_fifo.err;
    EXPECT_NE(from_fifo.err.find(fifo + ":2: seven-segment display: expected 5"), std::string::npos)
        << from_fifo.err;

    // More than 16 MB through a pipe: refused once the bound is passed, whatever follows.
    test::SimRun flood = run_shell("yes 'wait 1ms' | " + sim + " --headless --script /dev/stdin");
    EXPECT_EQ(flood.status, 2) << flood.err;
    EXPECT_EQ(flood.err, "s3cev40-sim: --script: /dev/stdin: is larger than 16 MB\n");
}

// Commands typed on standard input (--script -) are read as they come; a line longer than
// a whole script may be is refused with its place.
TEST(InputFiles, ATypedLineLongerThanAScriptIsRefusedWithItsPlace)
{
    const std::string sim = S3CEV40_SIM;
    test::SimRun r
        = run_shell("(printf 'wait 1ms\\nwait '; head -c 17000000 /dev/zero | tr '\\\\0' 1; echo) | " + sim
            + " --headless --serial none --script -");
    EXPECT_EQ(r.status, 2) << r.err.substr(0, 300);
    EXPECT_EQ(r.err.rfind("s3cev40-sim: -:2: the line is longer than 16 MB\n", 0), 0u)
        << r.err.substr(0, 300);
}

} // namespace
