// gdb-multiarch in batch mode against a gdb server, as a person would drive it: a list
// of commands, the whole output back, every run bounded in time. Header-only, like
// sim_process.h.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "sim_process.h"

namespace test {

struct GdbRun {
    int status; // -1 when it had to be killed
    std::string output;
};

// Runs `gdb-multiarch -batch -nx ELF` with the commands in order, after connecting to the
// port. With interrupt_after, gdb gets SIGINT (as from Ctrl-C) that many seconds in.
inline GdbRun run_gdb(int port, const std::string& elf, const std::vector<std::string>& commands,
    std::optional<double> interrupt_after = std::nullopt, double limit_seconds = 120)
{
    std::string script = temp_file("commands.gdb"), output = temp_file("gdb-output.txt");
    {
        std::ofstream out(script);
        out << "set pagination off\nset confirm off\ntarget remote 127.0.0.1:" << port << "\n";
        for (const std::string& command : commands)
            out << command << "\n";
    }
    pid_t pid = fork();
    if (pid == 0) {
        int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(fd, 1);
        dup2(fd, 2);
        execlp("gdb-multiarch", "gdb-multiarch", "-batch", "-nx", "-x", script.c_str(), elf.c_str(),
            static_cast<char*>(nullptr));
        _exit(127);
    }
    auto start = std::chrono::steady_clock::now();
    bool interrupted = false;
    int status = 0;
    for (;;) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return { WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_file(output) };
        double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (interrupt_after && !interrupted && elapsed >= *interrupt_after) {
            kill(pid, SIGINT);
            interrupted = true;
        }
        if (elapsed > limit_seconds) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
            return { -1, read_file(output) };
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Whether gdb's output has a match for the regular expression anywhere in it.
inline bool has(const std::string& output, const std::string& pattern)
{
    return std::regex_search(output, std::regex(pattern));
}

} // namespace test
