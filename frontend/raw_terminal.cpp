// Raw mode for standard input's terminal, and the settings put back on every way out.
#include "raw_terminal.h"

#include <termios.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

namespace frontend {

namespace {

// What the handlers and exit() use: they cannot reach an object.
termios saved_settings {};
termios raw_settings {};
volatile std::sig_atomic_t raw_on = 0;

constexpr int ENDING_SIGNALS[]
    = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL };
struct sigaction previous[NSIG];

void restore_settings()
{
    if (raw_on)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_settings);
}

extern "C" void restore_at_exit()
{
    restore_settings();
}

// Ctrl-Z: the terminal as it was while the process is stopped, raw again after it goes on.
extern "C" void on_stop(int number)
{
    restore_settings();
    std::signal(number, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, number);
    ::sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    std::raise(number); // stopped here until SIGCONT
    struct sigaction again { };
    again.sa_handler = on_stop;
    sigemptyset(&again.sa_mask);
    sigaction(number, &again, nullptr);
    if (raw_on)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings);
}

// A signal that ends the process: the terminal as it was, then what was there before
// (the default ends the process; a handler of the run's own ends it in order).
extern "C" void on_ending_signal(int number)
{
    restore_settings();
    const struct sigaction& before = previous[number];
    if (before.sa_handler == SIG_IGN)
        return;
    if (before.sa_handler != SIG_DFL && !(before.sa_flags & SA_SIGINFO)) {
        before.sa_handler(number);
        return;
    }
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void catch_signals()
{
    struct sigaction action { };
    action.sa_handler = on_ending_signal;
    sigemptyset(&action.sa_mask);
    for (int number : ENDING_SIGNALS)
        sigaction(number, &action, &previous[number]);
    action.sa_handler = on_stop;
    sigaction(SIGTSTP, &action, nullptr);
}

} // namespace

RawTerminal::RawTerminal()
{
    if (::tcgetattr(STDIN_FILENO, &saved_settings) != 0)
        return;
    raw_settings = saved_settings;
    raw_settings.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | IEXTEN);
    raw_settings.c_iflag &= ~static_cast<tcflag_t>(IXON);
    raw_settings.c_cc[VMIN] = 1;
    raw_settings.c_cc[VTIME] = 0;
    static const bool registered = std::atexit(restore_at_exit) == 0;
    (void)registered;
    catch_signals();
    if (::tcsetattr(STDIN_FILENO, TCSANOW, &raw_settings) == 0)
        raw_on = 1;
}

RawTerminal::~RawTerminal()
{
    restore_settings();
    raw_on = 0;
}

} // namespace frontend
