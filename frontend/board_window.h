// The board in an SDL window: the panel scaled by a whole number, the 4x4 keypad, the two
// push buttons, the two LEDs and the seven-segment digit. Mouse and keyboard presses reach
// the board through Board::input, so they are stamped with virtual time; a quick tap is
// held for TAP_SECONDS of virtual time (board_inputs.h).
//
// Keyboard: 0-9 and a-f hold the keypad key of that scancode; the Left and Right arrows
// hold the left and right push buttons; F2 switches between the STN panel's grey-green and
// plain greys; F12 saves the window as the next free s3cev40-NNNN.png in the current
// directory; F5 resets the board; F9 pauses and resumes it (virtual time stands still);
// F10 quits.
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "board/board.h"
#include "board_inputs.h"
#include "board_view.h"

namespace frontend {

struct WindowError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Where everything sits in a window whose panel is zoomed by `scale`.
struct Layout {
    static constexpr int MARGIN = 16;
    int scale = 1;
    int width = 0, height = 0;
    SDL_Rect panel {};
    SDL_Point keypad_title {};
    std::array<SDL_Rect, 16> keys {};
    SDL_Rect digit {};
    std::array<SDL_Rect, 2> leds {};
    std::array<SDL_Rect, 2> buttons {};
    SDL_Point help {};

    static Layout for_scale(int scale);
    // The largest zoom (at least 1) whose layout fits a window of this size.
    static int scale_fitting(int width, int height);
};

struct TerminalCommands;

class BoardWindow {
public:
    // Opens the window; throws WindowError when there is no display or SDL fails.
    BoardWindow(board::Board& board, int scale);
    ~BoardWindow();
    BoardWindow(const BoardWindow&) = delete;
    BoardWindow& operator=(const BoardWindow&) = delete;

    // Handles every queued event, first waiting up to timeout_ms for one; returns false
    // once the window has been closed.
    bool handle_events(int timeout_ms);
    void handle(const SDL_Event& event);
    bool closed() const { return closed_; }
    // Shows (in the title and above the help) that a debugger holds the core.
    void set_halted(bool halted);
    bool paused() const { return paused_; }
    void set_paused(bool paused);

    // What the window's keys do, for other ends to do the same (a terminal's escape keys).
    HeldInputs& held() { return held_; }
    // F12: saves the window as the next free s3cev40-NNNN.png in the current directory.
    void save_capture();
    // F5: resets the board, told to it as the input "reset".
    void reset_board();
    // F6: saves the board's state as the next free s3cev40-NNNN.state; F7: loads the one
    // F6 saved last, told to the board as the input "load-state FILE".
    void save_state();
    void load_saved_state();
    // F10: closes the window.
    void close() { closed_ = true; }
    // A terminal's Ctrl-A keys, doing what the window's keys do.
    void take_terminal_commands(TerminalCommands& commands);

    // Draws the window when the panel or a widget changed since the last drawing, or the
    // window needs it; returns whether it drew.
    bool redraw_if_changed();
    // Draws the window now and returns its pixels, 0x00RRGGBB row by row.
    std::vector<std::uint32_t> capture(int& width, int& height);

    const Layout& layout() const { return layout_; }
    std::uint32_t window_id() const;
    // The colour a panel grey level (0 white .. 15 black) is drawn in.
    std::uint32_t panel_colour(int level) const;

private:
    struct Shown {
        BoardView board;
        bool grey_green = true;
        int scale = 0;
        bool operator==(const Shown& other) const;
    };

    void release();
    std::string saved_state_; // the file F6 wrote last
    void on_key(const SDL_KeyboardEvent& key, bool down);
    void on_mouse_button(const SDL_MouseButtonEvent& button, bool down);
    void on_window_event(const SDL_WindowEvent& event);
    Shown current() const;
    void draw();
    void update_panel_texture();
    void draw_panel();
    void draw_keypad(std::uint16_t keys_down);
    void draw_digit(std::uint8_t segments);
    void draw_leds(std::uint8_t leds);
    void draw_buttons(std::uint8_t buttons_down);
    void draw_help();
    void draw_text(int x, int y, const std::string& text, int scale, std::uint32_t rgb);
    void draw_centred(const SDL_Rect& box, const std::string& text, int scale, std::uint32_t rgb);
    void fill(const SDL_Rect& rect, std::uint32_t rgb);

    board::Board& board_;
    // The keypad keys and buttons held by keyboard keys and the mouse.
    static constexpr int MOUSE = 0;
    HeldInputs held_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* panel_texture_ = nullptr;
    Layout layout_;
    std::vector<std::uint8_t> font_; // the firmware's 8x16 font, for the labels
    bool grey_green_ = true;
    bool closed_ = false;
    bool halted_ = false;
    bool paused_ = false;
    bool must_draw_ = true;
    bool texture_stale_ = true;
    Shown shown_;
};

} // namespace frontend
