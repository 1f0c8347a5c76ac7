// The key table and held-input bookkeeping that the window and the web page share: which
// keyboard keys hold which inputs, and that an input held by several keys and pointers is
// released only when the last of them lets go.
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

    void SetUp() override
    {
        board.add_input_listener([this](board::Cycles, const std::string& what) { heard.push_back(what); });
    }
};

TEST_F(HeldInputs, AnInputStaysDownUntilTheLastHolderLetsGo)
{
    held.key(1, 5, true);
    held.pointer(7, 5); // a touch on the same key
    held.key(2, 5, true); // a second keyboard key holding it
    EXPECT_TRUE(board.keypad().is_down(5));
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
    held.let_go_of_keys();
    EXPECT_FALSE(board.push_buttons().is_down(Button::LEFT));
    EXPECT_FALSE(board.keypad().is_down(3));
    EXPECT_TRUE(board.keypad().is_down(4));
    held.let_go_of_everything();
    EXPECT_FALSE(board.keypad().is_down(4));
    EXPECT_EQ(heard.back(), "release 4");
}

} // namespace
