// s3cev40-sim as a child process for tests that talk to its gdb server: started with
// "--gdb 0", its port read from what it prints on standard error, every wait bounded.
// Header-only: the path of the simulator is a definition of each test program.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"

namespace test {

class SimProcess {
public:
    // Starts `sim --gdb 0 ARGS...` (headless unless the arguments say otherwise).
    explicit SimProcess(
        const std::string& sim, const std::vector<std::string>& args, double startup_seconds = 20)
        : stderr_path_(temp_file("stderr.txt"))
    {
        pid_ = fork();
        if (pid_ == 0) {
            int err = open(stderr_path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            int null = open("/dev/null", O_RDWR);
            dup2(null, 0);
            dup2(null, 1);
            dup2(err, 2);
            std::vector<std::string> all = { sim, "--gdb", "0" };
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            execv(sim.c_str(), argv.data());
            _exit(127);
        }
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(startup_seconds);
        std::smatch match;
        const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
        while (std::chrono::steady_clock::now() < deadline) {
            std::string err = read_file(stderr_path_);
            if (std::regex_search(err, match, listening)) {
                port_ = std::stoi(match[1]);
                return;
            }
            if (waitpid(pid_, &status_, WNOHANG) == pid_) {
                pid_ = -1;
                throw std::runtime_error("s3cev40-sim ended before listening: " + err);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        throw std::runtime_error("s3cev40-sim did not start listening");
    }
    ~SimProcess()
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    int port() const { return port_; }
    std::string err() const { return read_file(stderr_path_); }
    bool running()
    {
        if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_)
            pid_ = -1;
        return pid_ > 0;
    }
    // The exit status once it ends within `seconds`; -1 if it had to be killed.
    int wait(double seconds)
    {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (running()) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }

private:
    std::string stderr_path_;
    pid_t pid_ = -1;
    int status_ = 0;
    int port_ = 0;
};

// A scenario file that boots to the menu, presses 5 there after `before_key` (the
// keypad handler's first run) and idles for `after_key`, for a SimProcess's --script.
inline std::string menu_key_script(const std::string& before_key, const std::string& after_key)
{
    return write_file("keys.scn",
        "wait-text 10 110 \"2: Configurar \" x2 timeout 10s\n"
        "key 1 hold 50ms\n"
        "wait-text 20 200 \"Pulsa cualquier tecla para empezar\" timeout 10s\n"
        "key 0 hold 50ms\n"
        "wait "
            + before_key + "\nkey 5 hold 50ms\nwait " + after_key + "\n");
}

} // namespace test
