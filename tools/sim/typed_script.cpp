/*
 * Runs commands from standard input while the board keeps running. The host loop polls a line
 * source that gathers bytes into whole lines, and the command loop advances the board until a line
 * is queued, input has ended or the time limit is reached. Queued lines are parsed and run one at
 * a time, in order of arrival.
 */
#include "typed_script.h"

#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <deque>

namespace scenario {

namespace {

constexpr const char* FILE_NAME = "-";
constexpr const char* PROMPT = "> ";

// Whole lines from standard input, read without blocking.
class LineSource {
public:
    void poll()
    {
        while (!ended_) {
            pollfd fd { STDIN_FILENO, POLLIN, 0 };
            // A zero timeout keeps the board from stalling on input. POLLHUP also leads to the
            // read, so a closed pipe is noticed and its remaining bytes are taken.
            if (::poll(&fd, 1, 0) <= 0 || !(fd.revents & (POLLIN | POLLHUP)))
                return;
            char buffer[512];
            ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n <= 0) {
                ended_ = true;
                if (!partial_.empty())
                    lines_.push_back(partial_); // a last line without its line feed
                return;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (buffer[i] == '\n') {
                    lines_.push_back(partial_);
                    partial_.clear();
                } else {
                    partial_ += buffer[i];
                }
            }
        }
    }
    bool has_line() const { return !lines_.empty(); }
    // Input counts as ended only once the queue is empty too, so lines received before the end
    // still run.
    bool ended() const { return ended_ && lines_.empty(); }
    std::string take()
    {
        std::string line = lines_.front();
        lines_.pop_front();
        return line;
    }

private:
    std::deque<std::string> lines_;
    std::string partial_;
    bool ended_ = false;
};

} // namespace

int run_typed_script(Runner& runner, HostLoop& loop, bool interactive)
{
    LineSource source;
    loop.add_source([&] { source.poll(); },
        [&] { return source.ended() ? std::vector<int> {} : std::vector<int> { STDIN_FILENO }; });
    const Registry registry = all_commands();
    board::Board& board = runner.board();
    int number = 0;
    for (;;) {
        if (interactive && !source.has_line()) {
            std::fputs(PROMPT, stderr);
        }
        loop.advance(runner.max_time(), [&] { return source.has_line() || source.ended(); });
        if (!source.has_line())
            return 0; // input ended, or --max-time passed with no command waiting
        Line line;
        try {
            // The number rises before parsing, so lines that yield no command still count and
            // messages give the true input line.
            if (!parse_line(registry, source.take(), FILE_NAME, ++number, line))
                continue;
        } catch (const ParseError& e) {
            std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
            if (interactive)
                continue;
            return 2;
        }
        Outcome outcome = line.action(runner);
        if (outcome.kind == Outcome::QUIT || HostLoop::interrupted())
            return 0;
        if (outcome.kind == Outcome::FAILED) {
            std::fprintf(stderr, "%s:%d: %s\n", FILE_NAME, line.number, outcome.message.c_str());
            if (!interactive)
                return 1;
        }
        // Checked again here, because time may have reached the limit by the end of the command.
        if (board.now() >= runner.max_time())
            return 0;
    }
}

} // namespace scenario
