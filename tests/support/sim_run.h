// s3cev40-sim run to its end through the shell, with nothing on standard input and its
// standard output dropped: for tests of its exit status and of what it says on standard
// error. Header-only; S3CEV40_SIM, the simulator's path, is a definition of each test
// program.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "files.h"

namespace test {

struct SimRun {
    int status; // -1 when it did not exit by itself
    std::string err;
};

// Runs `s3cev40-sim ARGS` (ARGS as the shell splits them).
inline SimRun run_sim(const std::string& args)
{
    std::string err_path = temp_file("stderr.txt");
    std::string command = std::string(S3CEV40_SIM) + " " + args + " </dev/null >/dev/null 2>" + err_path;
    int raw = std::system(command.c_str());
    return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(err_path) };
}

struct SimOutput {
    int status; // -1 when it did not exit by itself
    std::string out, err;
};

// The same with its standard output kept too.
inline SimOutput run_sim_with_output(const std::string& args)
{
    const std::string out = temp_file("stdout.txt"), err = temp_file("stderr.txt");
    const std::string command = std::string(S3CEV40_SIM) + " " + args + " </dev/null >" + out + " 2>" + err;
    const int raw = std::system(command.c_str());
    return { WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out), read_file(err) };
}

} // namespace test
