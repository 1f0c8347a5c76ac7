// The key table and held-input bookkeeping that the window and the web page share: which
// keyboard keys hold which inputs, that an input held by several keys and pointers is
// released only when the last of them lets go, and that a quick tap is held until a tap's
// time has passed and then released at that virtual time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "frontend/board_inputs.h"
#include "harness.h"

namespace {

using frontend::BUTTON_LEFT_INPUT;
using frontend::BUTTON_RIGHT_INPUT;
using Button = board::PushButtons::Button;

TEST(KeyTable, NamesHoldKeypadKeysAndButtons)
{
    const struct {
        const char* key;
        int input;
    } cases[] = {
        { "0", 0 },
        { "9", 9 },
        { "a", 10 },
        { "F", 15 },
        { "ArrowLeft", BUTTON_LEFT_INPUT },
        { "ArrowRight", BUTTON_RIGHT_INPUT },
        { "g", -1 },
        { "", -1 },
        { "Enter", -1 },
        { "ArrowUp", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(frontend::input_of_key(c.key), c.input) << "key '" << c.key << "'";
}

class HeldInputs : public ::testing::Test {
protected:
    test::Harness harness;
    board::Board& board = harness.board();
    frontend::HeldInputs held { board };
    std::vector<std::string> heard;
    std::vector<board::Cycles> heard_at;
    const board::Cycles tap = board.cycles_from_seconds(frontend::TAP_SECONDS);

    void SetUp() override
    {
        board.add_input_listener([this](board::Cycles when, const std::string& what) {
            heard.push_back(what);
            heard_at.push_back(when);
        });
    }

    // Lets a tap's time pass, so that a key let go of is released at once.
    void run_past_a_tap() { harness.run_for_cycles(tap); }
    // Runs the board to `when` and lets go of the taps due by then, as a run loop does.
    void run_to(board::Cycles when)
    {
        board.run_until(when);
        held.release_due();
    }
};

TEST_F(HeldInputs, AnInputStaysDownUntilTheLastHolderLetsGo)
{
    held.key(1, 5, true);
    held.pointer(7, 5); // a touch on the same key
    held.key(2, 5, true); // a second keyboard key holding it
    EXPECT_TRUE(board.keypad().is_down(5));
    run_past_a_tap();
    held.key(1, 5, false);
    held.pointer(7, -1);
    EXPECT_TRUE(board.keypad().is_down(5));
    held.key(2, 5, false);
    EXPECT_FALSE(board.keypad().is_down(5));
    EXPECT_EQ(heard, (std::vector<std::string> { "press 5", "release 5" }));
}

TEST_F(HeldInputs, SeveralPointersHoldSeveralInputsAtOnce)
{
    held.pointer(1, 0xc);
    held.pointer(2, BUTTON_RIGHT_INPUT);
    EXPECT_TRUE(board.keypad().is_down(0xc));
    EXPECT_TRUE(board.push_buttons().is_down(Button::RIGHT));
    run_past_a_tap();
    held.pointer(1, 0xd); // sliding onto another key lets go of the first
    EXPECT_FALSE(board.keypad().is_down(0xc));
    EXPECT_TRUE(board.keypad().is_down(0xd));
    EXPECT_EQ(held.held(), (1u << 0xd) | (1u << BUTTON_RIGHT_INPUT));
}

TEST_F(HeldInputs, LosingTheFocusLetsGoOfKeysButNotPointers)
{
    held.key(1, BUTTON_LEFT_INPUT, true);
    held.key(2, 3, true);
    held.pointer(0, 4);
    run_past_a_tap();
    held.let_go_of_keys();
    EXPECT_FALSE(board.push_buttons().is_down(Button::LEFT));
    EXPECT_FALSE(board.keypad().is_down(3));
    EXPECT_TRUE(board.keypad().is_down(4));
    held.let_go_of_everything();
    EXPECT_FALSE(board.keypad().is_down(4));
    EXPECT_EQ(heard.back(), "release 4");
}

TEST_F(HeldInputs, AQuickTapIsHeldUntilATapsTimeHasPassedAndReleasedThen)
{
    const board::Cycles pressed = board.now();
    held.key(1, 8, true);
    held.key(1, BUTTON_LEFT_INPUT, true); // the same keyboard key now holds the left button
    held.key(1, BUTTON_LEFT_INPUT, false);
    EXPECT_EQ(held.held(), (1u << 8) | (1u << BUTTON_LEFT_INPUT));
    EXPECT_EQ(held.next_release(), pressed + tap);

    run_to(pressed + tap - 1000); // the core stops at the first instruction boundary from there
    EXPECT_TRUE(board.keypad().is_down(8));
    EXPECT_TRUE(board.push_buttons().is_down(Button::LEFT));
    run_to(pressed + tap);
    const board::Cycles released = board.now();
    EXPECT_GE(released, pressed + tap);
    EXPECT_FALSE(board.keypad().is_down(8));
    EXPECT_FALSE(board.push_buttons().is_down(Button::LEFT));
    EXPECT_EQ(held.next_release(), board::NEVER);
    EXPECT_EQ(heard, (std::vector<std::string> { "press 8", "press left", "release 8", "release left" }));
    EXPECT_EQ(heard_at, (std::vector<board::Cycles> { pressed, pressed, released, released }));
}

TEST_F(HeldInputs, APressLongerThanATapIsReleasedWhenLetGoOf)
{
    held.pointer(3, 0xe);
    harness.run_for_cycles(tap + 1000);
    const board::Cycles let_go = board.now();
    held.pointer(3, -1);
    EXPECT_FALSE(board.keypad().is_down(0xe));
    EXPECT_EQ(heard_at.back(), let_go);
    EXPECT_EQ(held.next_release(), board::NEVER);
}

TEST_F(HeldInputs, APressDuringATapsHoldJoinsItWithoutAnotherPress)
{
    const board::Cycles pressed = board.now();
    held.key(4, 2, true);
    held.key(4, 2, false);
    harness.run_for_cycles(tap / 2);
    held.key(5, 2, true); // down again before the tap ended: still held
    EXPECT_EQ(held.next_release(), board::NEVER);
    run_to(pressed + tap + 1000);
    EXPECT_TRUE(board.keypad().is_down(2));
    held.key(5, 2, false); // past the tap's end: released at once
    EXPECT_FALSE(board.keypad().is_down(2));
    EXPECT_EQ(heard, (std::vector<std::string> { "press 2", "release 2" }));
}

TEST_F(HeldInputs, ATapPressesAndLetsGoButLeavesWhatAKeyHolds)
{
    const board::Cycles tapped = board.now();
    held.tap(9);
    held.key(6, 0xa, true);
    held.tap(0xa); // already held by the key: the key keeps it
    run_to(tapped + tap);
    EXPECT_FALSE(board.keypad().is_down(9));
    EXPECT_TRUE(board.keypad().is_down(0xa));
    EXPECT_EQ(heard, (std::vector<std::string> { "press 9", "press a", "release 9" }));
    EXPECT_GE(heard_at.back(), tapped + tap);
}

} // namespace
