// A child process for tests that drive s3cev40-sim, socat or xdotool as a user would: its
// standard input, output and error are pipes, and every wait is bounded in wall time so
// that a broken run fails instead of hanging.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace test {

class Process {
public:
    // Starts argv[0] (searched in PATH) with `env` added to the environment.
    explicit Process(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});
    ~Process(); // kills the child if it still runs
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    void write(const std::string& text);
    void close_input();
    // Reads standard output (or error) until it holds `text` or `timeout` passes; returns
    // whether it does. What was read stays in out() / err().
    bool wait_out(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    bool wait_err(const std::string& text, std::chrono::milliseconds timeout = std::chrono::seconds(20));
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    pid_t pid() const { return pid_; }
    void signal(int number);
    // Waits for the exit (reading the pipes meanwhile); returns the exit status, or -1 when
    // it did not end in time (it is then killed).
    int wait_exit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

private:
    bool wait_for(const std::string& text, const std::string& in, std::chrono::milliseconds timeout);
    void read_pipes(int timeout_ms);

    pid_t pid_ = -1;
    int in_ = -1, out_fd_ = -1, err_fd_ = -1;
    std::string out_, err_;
    int status_ = -1;
    bool reaped_ = false;
};

} // namespace test
