// A session by hand in the window (under Xvfb, driven with xdotool as a user's keyboard)
// recorded with --record and replayed headless gives the same ticket, byte for byte, with
// keys held as a person holds them and with quick taps.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "files.h"
#include "frontend/board_inputs.h"
#include "process.h"

namespace {

using namespace std::chrono_literals;
using test::Process;

using test::read_file;

bool file_holds(const std::string& path, const std::string& text, std::chrono::seconds timeout)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (read_file(path).find(text) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(50ms);
    }
    return true;
}

std::string xdotool(const std::vector<std::string>& args)
{
    std::vector<std::string> argv = { "xdotool" };
    argv.insert(argv.end(), args.begin(), args.end());
    Process process(argv);
    EXPECT_EQ(process.wait_exit(15s), 0) << "xdotool " << args[0] << ": " << process.err();
    return process.out();
}

// Holds a key as a person does, long enough for the keypad to see it.
void hold(const std::string& key)
{
    xdotool({ "keydown", key });
    std::this_thread::sleep_for(150ms);
    xdotool({ "keyup", key });
}

// Presses and releases at once: the window holds it for a tap's virtual time.
void tap(const std::string& key)
{
    xdotool({ "key", key });
}

// The virtual seconds from each "press" line to the "release" after it, in a recording.
std::vector<double> press_lengths(const std::string& script)
{
    std::vector<double> lengths;
    std::istringstream lines(script);
    std::string line;
    double since_press = -1;
    while (std::getline(lines, line)) {
        if (line.rfind("press ", 0) == 0)
            since_press = 0;
        else if (line.rfind("wait ", 0) == 0 && since_press >= 0)
            since_press += std::stod(line.substr(5));
        else if (line.rfind("release ", 0) == 0 && since_press >= 0) {
            lengths.push_back(since_press);
            since_press = -1;
        }
    }
    return lengths;
}

// A sale made in the window with `press`, recorded; the window's serial bytes, the
// recording and its replay's serial bytes.
struct Session {
    std::string log, recording, replay_log;
};

Session sale_by_hand(const std::function<void(const std::string&)>& press)
{
    const std::string recording = test::temp_file("session.scn"), log = test::temp_file("window.txt"),
                      replay_log = test::temp_file("replay.txt");
    Process window({ S3CEV40_SIM, "--serial", "none", "--record", recording, "--uart-log", log });
    std::string id = xdotool({ "search", "--sync", "--pid", std::to_string(window.pid()) });
    EXPECT_FALSE(id.empty()) << window.err();
    id = id.substr(0, id.find('\n'));
    xdotool({ "windowfocus", "--sync", id });
    EXPECT_TRUE(file_holds(log, "hecha por Tolvane", 10s)) << window.err();

    // A default start, the welcome screen, the menu, the first fruit page, KIWI, goods on.
    const std::pair<const char*, std::chrono::milliseconds> steps[] = {
        { "1", 1500ms },
        { "0", 1500ms },
        { "0", 5000ms },
        { "1", 1500ms },
        { "Left", 1500ms },
    };
    std::this_thread::sleep_for(1s);
    for (const auto& [key, then] : steps) {
        press(key);
        std::this_thread::sleep_for(then);
    }
    EXPECT_TRUE(file_holds(log, "GRACIAS POR SU VISITA", 30s)) << read_file(log) << read_file(recording);
    xdotool({ "key", "F10" });
    EXPECT_EQ(window.wait_exit(), 0) << window.err();

    Process replay({ S3CEV40_SIM, "--headless", "--quiet", "--script", recording, "--uart-log", replay_log });
    EXPECT_EQ(replay.wait_exit(60s), 0) << replay.err();
    return { read_file(log), read_file(recording), read_file(replay_log) };
}

TEST(RecordWindow, SessionByHandReplaysToTheSameTicket)
{
    Session session = sale_by_hand(hold);
    ASSERT_NE(session.log.find("KIWI: Peso:"), std::string::npos) << session.log;
    EXPECT_EQ(session.replay_log, session.log);
}

// Quick taps make the sale too, and the recording has each release where it took effect,
// a tap's time after its press, so that the replay makes the same sale.
TEST(RecordWindow, QuickTapsMakeTheSaleAndReplayToTheSameTicket)
{
    Session session = sale_by_hand(tap);
    ASSERT_NE(session.log.find("KIWI: Peso:"), std::string::npos) << session.log;
    EXPECT_EQ(session.replay_log, session.log);
    std::vector<double> lengths = press_lengths(session.recording);
    EXPECT_EQ(lengths.size(), 5u) << session.recording;
    for (double length : lengths)
        EXPECT_GE(length, frontend::TAP_SECONDS) << session.recording;
}

} // namespace
