// A session by hand in the window (under Xvfb, driven with xdotool as a user's keyboard)
// recorded with --record and replayed headless gives the same ticket, byte for byte.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "files.h"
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
void tap(const std::string& key)
{
    xdotool({ "keydown", key });
    std::this_thread::sleep_for(150ms);
    xdotool({ "keyup", key });
}

TEST(RecordWindow, SessionByHandReplaysToTheSameTicket)
{
    const std::string recording = test::temp_file("session.scn"), log = test::temp_file("window.txt"),
                      replay_log = test::temp_file("replay.txt");
    Process window({ S3CEV40_SIM, "--serial", "none", "--record", recording, "--uart-log", log });
    std::string id = xdotool({ "search", "--sync", "--pid", std::to_string(window.pid()) });
    ASSERT_FALSE(id.empty()) << window.err();
    id = id.substr(0, id.find('\n'));
    xdotool({ "windowfocus", "--sync", id });
    ASSERT_TRUE(file_holds(log, "hecha por Tolvane", 10s)) << window.err();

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
        tap(key);
        std::this_thread::sleep_for(then);
    }
    ASSERT_TRUE(file_holds(log, "GRACIAS POR SU VISITA", 30s)) << read_file(log) << read_file(recording);
    xdotool({ "key", "F10" });
    ASSERT_EQ(window.wait_exit(), 0) << window.err();
    ASSERT_NE(read_file(log).find("KIWI: Peso:"), std::string::npos) << read_file(log);

    Process replay({ S3CEV40_SIM, "--headless", "--quiet", "--script", recording, "--uart-log", replay_log });
    ASSERT_EQ(replay.wait_exit(60s), 0) << replay.err();
    EXPECT_EQ(read_file(replay_log), read_file(log));
}

} // namespace
