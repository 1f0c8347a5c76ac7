// The web page's session download while the board goes on taking inputs: each download
// holds every input since the start once, with the waits between them, and the recording
// goes on after it.
#include <gtest/gtest.h>

#include <regex>

#include "files.h"
#include "scenario/board_setup.h"
#include "scenario/scenario.h"
#include "scenario/session_recording.h"

namespace {

void run_for_ms(board::Board& board, int ms)
{
    board.run_until(board.now() + board.cycles_from_seconds(ms / 1000.0));
}

TEST(SessionRecording, EachDownloadHoldsEveryInputSinceTheStart)
{
    board::Board board(scenario::default_board_config());
    scenario::SessionRecording session(board, test::temp_file("session.scn"), "# header\n");
    auto script = [&session] {
        std::string text, error;
        EXPECT_TRUE(session.script(text, error)) << error;
        return text;
    };

    run_for_ms(board, 10);
    scenario::send_uart(board, "a");
    run_for_ms(board, 10);
    const std::string first = script();
    run_for_ms(board, 10);
    scenario::send_uart(board, "b");
    run_for_ms(board, 10);
    const std::string second = script();
    run_for_ms(board, 10);
    const std::string third = script();

    // Each download starts with the one before and adds what came since.
    auto since = [](const std::string& earlier, const std::string& later) {
        EXPECT_EQ(later.substr(0, earlier.size()), earlier);
        return later.substr(std::min(earlier.size(), later.size()));
    };
    const std::string wait = "wait [0-9.]+s\n";
    EXPECT_TRUE(std::regex_match(first, std::regex("# header\n" + wait + "uart \"a\"\n" + wait))) << first;
    EXPECT_TRUE(std::regex_match(since(first, second), std::regex(wait + "uart \"b\"\n" + wait))) << second;
    EXPECT_TRUE(std::regex_match(since(second, third), std::regex(wait))) << third;
}

// A scratch file that loses what was written gives no script, then or later, and says why.
TEST(SessionRecording, AScratchFileThatLosesDataGivesNoScript)
{
    board::Board board(scenario::default_board_config());
    scenario::SessionRecording session(board, "/dev/full", "# header\n");
    run_for_ms(board, 10);
    scenario::send_uart(board, "a");
    run_for_ms(board, 10);
    for (int download = 0; download < 2; ++download) {
        std::string text = "untouched", error;
        EXPECT_FALSE(session.script(text, error)) << download;
        EXPECT_EQ(text, "untouched");
        EXPECT_NE(error.find("/dev/full: cannot be written"), std::string::npos) << error;
    }
}

} // namespace
