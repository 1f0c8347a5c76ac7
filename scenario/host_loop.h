// Runs the board headless: at full speed, or held to the wall clock (--realtime); between
// slices it serves the host's inputs (serial port, typed commands).
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "board/board.h"
#include "frontend/pacer.h"

namespace scenario {

class HostLoop {
public:
    HostLoop(board::Board& board, bool realtime);

    // `poll` is called between slices; `fds` are the descriptors whose input should wake
    // the loop while it waits for the wall clock.
    void add_source(std::function<void()> poll, std::function<std::vector<int>()> fds);
    // Runs the board up to `until` or until `done` returns true (or, once speed changes
    // are allowed, until the core stops with an error); while paused, virtual time stands
    // still and the sources are still served.
    void advance(board::Cycles until, const std::function<bool()>& done = {});
    void set_paused(bool paused);
    bool paused() const { return paused_; }

    // For a debugger that switches speed while the board runs: from now on the loop runs
    // in slices at full speed too, so that set_realtime takes effect within one.
    void allow_speed_changes() { speed_changes_ = true; }
    // Full speed or held to the wall clock.
    void set_realtime(bool realtime) { realtime_ = realtime; }
    bool realtime() const { return realtime_; }
    // Virtual time stood still (a debugger held the board): the wall time that passed
    // meanwhile does not count.
    void resync();

    // From now on Ctrl-C (SIGINT) or SIGTERM ends the run in order: advance returns and
    // interrupted() says why, so that a recording gets its last wait.
    static void stop_on_interrupt();
    static bool interrupted();

private:
    struct Source {
        std::function<void()> poll;
        std::function<std::vector<int>()> fds;
    };
    void poll_sources();
    void wait_for_input(int timeout_ms);
    void apply_speed();

    board::Board& board_;
    std::unique_ptr<frontend::Pacer> pacer_;
    std::vector<Source> sources_;
    bool realtime_;
    bool speed_changes_ = false;
    bool paused_ = false;
};

} // namespace scenario
