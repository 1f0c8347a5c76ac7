// The headless run's loop: the board in slices with the host's inputs polled between
// them, or paced to the wall clock while it waits for them; Ctrl-C and SIGTERM end it.
#include "host_loop.h"

#include <poll.h>

#include <algorithm>
#include <csignal>

namespace scenario {

namespace {

volatile std::sig_atomic_t interrupt_seen = 0;

extern "C" void on_interrupt(int)
{
    interrupt_seen = 1;
}

} // namespace

void HostLoop::stop_on_interrupt()
{
    struct sigaction action { };
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

bool HostLoop::interrupted()
{
    return interrupt_seen != 0;
}

HostLoop::HostLoop(board::Board& board, bool realtime)
    : board_(board)
    , realtime_(realtime)
{
    apply_speed();
}

// The pacer changes between slices only: set_realtime may come from inside one (a
// debugger's command while it holds the board).
void HostLoop::apply_speed()
{
    if (!realtime_)
        pacer_.reset();
    else if (!pacer_)
        pacer_ = std::make_unique<frontend::Pacer>(board_);
}

void HostLoop::resync()
{
    if (pacer_) {
        pacer_->set_paused(true);
        pacer_->set_paused(false);
    }
}

void HostLoop::add_source(std::function<void()> poll, std::function<std::vector<int>()> fds)
{
    sources_.push_back({ std::move(poll), std::move(fds) });
}

void HostLoop::set_paused(bool paused)
{
    paused_ = paused;
    if (pacer_)
        pacer_->set_paused(paused); // the paused wall time does not count
}

void HostLoop::poll_sources()
{
    for (Source& source : sources_)
        source.poll();
}

void HostLoop::wait_for_input(int timeout_ms)
{
    std::vector<pollfd> fds;
    for (const Source& source : sources_) {
        for (int fd : source.fds())
            fds.push_back({ fd, POLLIN, 0 });
    }
    ::poll(fds.data(), fds.size(), timeout_ms);
}

void HostLoop::advance(board::Cycles until, const std::function<bool()>& done)
{
    auto finished = [&] { return board_.now() >= until || (done && done()) || interrupted(); };
    if (!pacer_ && sources_.empty() && !interrupted() && !speed_changes_) {
        board_.run_until(until, done);
        return;
    }
    const board::Cycles slice = board_.cycles_from_seconds(frontend::Pacer::SLICE_SECONDS);
    for (;;) {
        poll_sources();
        apply_speed();
        if (finished())
            return;
        if (paused_) {
            wait_for_input(static_cast<int>(frontend::Pacer::SLICE_SECONDS * 1000));
            continue;
        }
        const board::StopReason reason = pacer_
            ? pacer_->catch_up(until, done)
            : board_.run_until(std::min(until, board_.now() + slice), done);
        // The core cannot go on: with a debugger the run ends, and the debugger hears why.
        if (reason == board::StopReason::CPU_ERROR && speed_changes_)
            return;
        if (pacer_) {
            if (finished())
                return;
            wait_for_input(pacer_->wait_ms());
        }
    }
}

} // namespace scenario
