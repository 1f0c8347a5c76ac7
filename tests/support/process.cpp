/*
 * Runs a program with its three standard streams on pipes and gathers what it prints. Nothing
 * reads in the background: out_ and err_ grow only inside read_pipes, which wait_for and wait_exit
 * call in a loop. A descriptor of -1 marks a closed pipe, and reaped_ records that the child was
 * waited for, after which its pid is no longer signalled.
 */
#include "process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace test {

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& env)
{
    int in[2], out[2], err[2];
    // Close-on-exec keeps these descriptors out of the started program, which gets only the dup2
    // copies. With a write end of its own input still open, it would never see end of file there.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        for (const std::string& setting : env)
            ::putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
    ::signal(SIGPIPE, SIG_IGN);
}

Process::~Process()
{
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    for (int fd : { in_, out_fd_, err_fd_ }) {
        if (fd >= 0)
            ::close(fd);
    }
}

void Process::write(const std::string& text)
{
    // A short write counts as a failure too; after close_input the call does nothing.
    if (in_ >= 0 && ::write(in_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw std::runtime_error("cannot write to the child");
}

void Process::signal(int number)
{
    if (!reaped_)
        ::kill(pid_, number);
}

void Process::close_input()
{
    if (in_ >= 0)
        ::close(in_);
    in_ = -1;
}

void Process::read_pipes(int timeout_ms)
{
    pollfd fds[2] = { { out_fd_, POLLIN, 0 }, { err_fd_, POLLIN, 0 } };
    if (::poll(fds, 2, timeout_ms) <= 0)
        return;
    char buffer[4096];
    for (int i = 0; i < 2; ++i) {
        // POLLHUP without data must lead to a read as well: its result of 0 closes the pipe and
        // sets the descriptor to -1, which poll then ignores.
        if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP))) {
            ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                (i == 0 ? out_ : err_).append(buffer, static_cast<std::size_t>(n));
            else {
                ::close(fds[i].fd);
                (i == 0 ? out_fd_ : err_fd_) = -1;
            }
        }
    }
}

bool Process::wait_for(const std::string& text, const std::string& in, std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    // The parameter refers to out_ or err_, so it grows with read_pipes; text received earlier
    // matches at once, even with a zero timeout.
    while (in.find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end || (out_fd_ < 0 && err_fd_ < 0))
            return false;
        read_pipes(20);
    }
    return true;
}

bool Process::wait_out(const std::string& text, std::chrono::milliseconds timeout)
{
    return wait_for(text, out_, timeout);
}

bool Process::wait_err(const std::string& text, std::chrono::milliseconds timeout)
{
    return wait_for(text, err_, timeout);
}

int Process::wait_exit(std::chrono::milliseconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!reaped_) {
        int raw = 0;
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            // Death by a signal becomes 128 plus its number: SIGKILL, 9, gives 137.
            status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            reaped_ = true;
        } else if (std::chrono::steady_clock::now() >= end) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            reaped_ = true;
        } else {
            // Once both pipes are closed the child is about to exit: look again soon, so
            // that a timed run is not held up by a whole poll period.
            read_pipes(out_fd_ < 0 && err_fd_ < 0 ? 1 : 20);
        }
    }
    // Output can still be in the pipes after the exit. The bound, 50 rounds of at most 20 ms,
    // matters when a descendant of the child keeps a pipe open.
    for (int i = 0; i < 50 && (out_fd_ >= 0 || err_fd_ >= 0); ++i)
        read_pipes(20); // what it wrote last
    return status_;
}

} // namespace test
