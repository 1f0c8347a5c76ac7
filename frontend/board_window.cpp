/*
 * Shows the board in an SDL window and lets the user work it with keyboard and mouse.
 * handle_events passes SDL events to the on_ methods, which record holds in held_, run commands
 * such as reset or save, or flag a redraw. redraw_if_changed compares current() with shown_, the
 * state last drawn, and paints only on a difference or when must_draw_ is set. The panel has its
 * own texture, refilled only while texture_stale_ is set; the rest is drawn afresh with rectangles
 * placed by layout_. Construction needs a working display and throws WindowError otherwise.
 */
#include "board_window.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "board/snapshot.h"
#include "digit_picture.h"
#include "panel_picture.h"
#include "png.h"
#include "sdl_library.h"
#include "terminal_line.h"

namespace frontend {

namespace {

constexpr int KEY = 52, GAP = 8;
constexpr int SIDE_WIDTH = 4 * KEY + 3 * GAP;
constexpr int BEZEL = 6;
constexpr const char* TITLE = "S3CEV40 virtual board";
const char* const HELP[] = { "Keys 0-9 a-f: keypad", "Left/Right arrow: buttons",
    "F2 colours, F12 screenshot", "F5 reset, F9 pause, F10 quit", "F6 save state, F7 load it" };

// Colours as 0xRRGGBB.
constexpr std::uint32_t BACKGROUND = 0x2b3035, BEZEL_COLOUR = 0x101214, LABEL = 0xd8dde2;
constexpr std::uint32_t KEY_UP = 0xd4d7da, KEY_DOWN = 0x7d858c, KEY_TEXT = 0x15181b;
constexpr std::uint32_t SEGMENT_ON = 0xff3b2a, SEGMENT_OFF = 0x4a2420, DIGIT_FACE = 0x191b1d;
constexpr std::uint32_t LED_ON = 0x3cff50, LED_OFF = 0x1e4424;

// The input a keyboard key holds, or -1: the key's name as the shared key table knows it.
int input_of(SDL_Keycode key)
{
    if ((key >= SDLK_0 && key <= SDLK_9) || (key >= SDLK_a && key <= SDLK_f))
        return input_of_key(std::string(1, static_cast<char>(key)));
    // The codes run from 1 to 9 with 0 after 9, so 0 needs its own test below. SDLK_KP_3 gives '1'
    // + 2, the name "3".
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9)
        return input_of_key(std::string(1, static_cast<char>('1' + (key - SDLK_KP_1))));
    if (key == SDLK_KP_0)
        return input_of_key("0");
    if (key == SDLK_LEFT)
        return input_of_key("ArrowLeft");
    if (key == SDLK_RIGHT)
        return input_of_key("ArrowRight");
    return -1;
}

bool inside(const SDL_Rect& rect, int x, int y)
{
    return x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h;
}

} // namespace

// Only the panel grows with the scale; the side column keeps its size and moves right by the
// panel's extra width. Positions in that column are built downwards from the keypad title.
Layout Layout::for_scale(int scale)
{
    Layout l;
    l.scale = scale;
    l.panel = { MARGIN + BEZEL, MARGIN + BEZEL, PANEL_WIDTH * scale, PANEL_HEIGHT * scale };
    int side = l.panel.x + l.panel.w + BEZEL + MARGIN;
    l.keypad_title = { side, MARGIN };
    int keys_top = MARGIN + 24;
    for (int k = 0; k < 16; ++k) {
        // Keys lie in rows of four with a step of KEY + GAP = 60: key 6 is in column 2 of row 1,
        // at side + 120 and keys_top + 60.
        l.keys[k] = { side + (k % 4) * (KEY + GAP), keys_top + (k / 4) * (KEY + GAP), KEY, KEY };
    }
    int row = keys_top + 4 * KEY + 3 * GAP + 20;
    l.digit = { side, row, DIGIT_FACE_WIDTH, DIGIT_FACE_HEIGHT };
    l.leds[0] = { side + 120, row + 20, 28, 28 };
    l.leds[1] = { side + 180, row + 20, 28, 28 };
    int buttons_top = row + l.digit.h + 20;
    // The two buttons share the column's 232 pixels: each is (232 - 8) / 2 = 112 wide, and the
    // second starts at side + 120, so its right edge meets the keypad's.
    l.buttons[0] = { side, buttons_top, (SIDE_WIDTH - GAP) / 2, 44 };
    l.buttons[1] = { side + (SIDE_WIDTH + GAP) / 2, buttons_top, (SIDE_WIDTH - GAP) / 2, 44 };
    l.help = { side, buttons_top + 44 + 16 };
    // The count comes from HELP, at 16 pixels a line as draw_help steps, so a line added there is
    // allowed for in the height: five lines take 80 pixels.
    int side_bottom = l.help.y + 16 * static_cast<int>(sizeof HELP / sizeof HELP[0]);
    l.width = side + SIDE_WIDTH + MARGIN;
    l.height = std::max(l.panel.y + l.panel.h + BEZEL, side_bottom) + MARGIN;
    return l;
}

// Tries the next scale up until one is too wide or too high, and stops at 16. Scale 1 is returned
// without a test, so a window too small for it still gets a layout.
int Layout::scale_fitting(int width, int height)
{
    int scale = 1;
    while (scale < 16) {
        Layout bigger = for_scale(scale + 1);
        if (bigger.width > width || bigger.height > height)
            break;
        ++scale;
    }
    return scale;
}

BoardWindow::BoardWindow(board::Board& board, int scale)
    : board_(board)
    , held_(board)
    , layout_(Layout::for_scale(std::max(1, scale)))
{
    if (sdl().InitSubSystem(SDL_INIT_VIDEO) != 0)
        throw WindowError(std::string("no display: ") + sdl().GetError());
    // Without a display SDL falls back to drawing nowhere; only take that when asked for.
    std::string driver = sdl().GetCurrentVideoDriver() ? sdl().GetCurrentVideoDriver() : "";
    if ((driver == "offscreen" || driver == "dummy") && !sdl().getenv("SDL_VIDEODRIVER")) {
        // A throwing constructor gets no destructor call, so the subsystem taken above has to be
        // given back here; release() does the same for the failure below.
        sdl().QuitSubSystem(SDL_INIT_VIDEO);
        throw WindowError("no display to open the window on");
    }
    // SDL reads this hint when a texture is created, so it has to come before CreateTexture. Zero
    // asks for nearest-pixel scaling, which keeps the enlarged panel pixels sharp.
    sdl().SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "0");
    // A click on a key of the window that is not in focus presses the key too: SDL would
    // otherwise drop a click that comes within a few milliseconds of the focus.
    sdl().SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    window_ = sdl().CreateWindow(TITLE, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, layout_.width,
        layout_.height, SDL_WINDOW_RESIZABLE);
    if (window_)
        renderer_ = sdl().CreateRenderer(window_, -1, 0);
    if (window_ && !renderer_)
        renderer_ = sdl().CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    if (renderer_) {
        panel_texture_ = sdl().CreateTexture(
            renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING, PANEL_WIDTH, PANEL_HEIGHT);
    }
    // Each step above is tried only if the one before succeeded, so a null texture stands for a
    // failure of the window, the renderer or the texture. The error text is copied before
    // release() makes further SDL calls that could replace it.
    if (!panel_texture_) {
        std::string error = sdl().GetError();
        release();
        throw WindowError("cannot open the window: " + error);
    }
    Layout smallest = Layout::for_scale(1);
    sdl().SetWindowMinimumSize(window_, smallest.width, smallest.height);
    // The font is 256 glyphs of 16 bytes, 4096 in all, copied out of the board once. Without the
    // symbol font_ stays empty and draw_text draws nothing.
    if (auto font = board_.symbol("font"))
        font_ = board_.read_bytes(*font, std::size_t { 256 } * 16);
}

BoardWindow::~BoardWindow()
{
    release();
}

// Takes things down in reverse order of creation and skips what was never made, so the constructor
// can call it halfway. QuitSubSystem pairs with the one InitSubSystem, so it must run once per
// window.
void BoardWindow::release()
{
    if (panel_texture_)
        sdl().DestroyTexture(panel_texture_);
    if (renderer_)
        sdl().DestroyRenderer(renderer_);
    if (window_)
        sdl().DestroyWindow(window_);
    panel_texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    sdl().QuitSubSystem(SDL_INIT_VIDEO);
}

bool BoardWindow::handle_events(int timeout_ms)
{
    SDL_Event event;
    // Only the first event is waited for; the rest of the queue is then emptied without waiting. A
    // negative timeout is raised to 0, since SDL would take it as no time limit.
    if (sdl().WaitEventTimeout(&event, std::max(0, timeout_ms))) {
        handle(event);
        while (sdl().PollEvent(&event))
            handle(event);
    }
    return !closed_;
}

void BoardWindow::handle(const SDL_Event& event)
{
    switch (event.type) {
    case SDL_QUIT: closed_ = true; break;
    case SDL_KEYDOWN: on_key(event.key, true); break;
    case SDL_KEYUP: on_key(event.key, false); break;
    case SDL_MOUSEBUTTONDOWN: on_mouse_button(event.button, true); break;
    case SDL_MOUSEBUTTONUP: on_mouse_button(event.button, false); break;
    case SDL_WINDOWEVENT: on_window_event(event.window); break;
    default: break;
    }
}

void BoardWindow::on_key(const SDL_KeyboardEvent& key, bool down)
{
    SDL_Keycode code = key.keysym.sym;
    // Auto-repeat is dropped before the function keys are looked at; otherwise holding F9 would
    // flip the pause over and over.
    if (down && key.repeat)
        return;
    if (down && code == SDLK_F2) {
        grey_green_ = !grey_green_;
        texture_stale_ = true;
        return;
    }
    if (down && code == SDLK_F12) {
        save_capture();
        return;
    }
    if (down && code == SDLK_F5) {
        reset_board();
        return;
    }
    if (down && code == SDLK_F6) {
        save_state();
        return;
    }
    if (down && code == SDLK_F7) {
        load_saved_state();
        return;
    }
    if (down && code == SDLK_F9) {
        set_paused(!paused_);
        return;
    }
    if (down && code == SDLK_F10) {
        close();
        return;
    }
    int input = input_of(code);
    if (input < 0)
        return;
    // The key code names the holder, so the main 1 and the numeric keypad's 1 are two holders of
    // input 1, which stays down until both are let go.
    held_.key(code, input, down);
}

void BoardWindow::on_mouse_button(const SDL_MouseButtonEvent& button, bool down)
{
    if (button.button != SDL_BUTTON_LEFT)
        return;
    int held_by_mouse = -1;
    if (down) {
        for (int k = 0; k < 16; ++k) {
            if (inside(layout_.keys[k], button.x, button.y))
                held_by_mouse = k;
        }
        for (int b = 0; b < 2; ++b) {
            if (inside(layout_.buttons[b], button.x, button.y))
                held_by_mouse = BUTTON_LEFT_INPUT + b;
        }
    }
    // A release passes -1 wherever the pointer is, so a key pressed and dragged off still comes
    // up. A press outside the drawn keys and buttons passes -1 too.
    held_.pointer(MOUSE, held_by_mouse);
}

void BoardWindow::on_window_event(const SDL_WindowEvent& event)
{
    switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        layout_ = Layout::for_scale(Layout::scale_fitting(event.data1, event.data2));
        must_draw_ = true;
        break;
    case SDL_WINDOWEVENT_EXPOSED: must_draw_ = true; break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Key releases no longer reach this window: let go of what the keyboard held.
        held_.let_go_of_keys();
        break;
    case SDL_WINDOWEVENT_CLOSE: closed_ = true; break;
    default: break;
    }
}

bool BoardWindow::Shown::operator==(const Shown& other) const
{
    return board == other.board && grey_green == other.grey_green && scale == other.scale;
}

BoardWindow::Shown BoardWindow::current() const
{
    Shown now;
    now.board = view_of(board_);
    now.grey_green = grey_green_;
    now.scale = layout_.scale;
    return now;
}

bool BoardWindow::redraw_if_changed()
{
    Shown now = current();
    if (!must_draw_ && now == shown_)
        return false;
    if (now.board.panel_version != shown_.board.panel_version || now.grey_green != shown_.grey_green)
        texture_stale_ = true;
    draw();
    sdl().RenderPresent(renderer_);
    return true;
}

std::vector<std::uint32_t> BoardWindow::capture(int& width, int& height)
{
    texture_stale_ = true;
    draw();
    sdl().GetRendererOutputSize(renderer_, &width, &height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    // The pixels are read back before RenderPresent, after which SDL no longer guarantees what the
    // back buffer holds. Width and height are the renderer's output size, and a row takes width *
    // 4 bytes.
    if (sdl().RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_RGB888, pixels.data(), width * 4) != 0) {
        throw WindowError(std::string("cannot read the window back: ") + sdl().GetError());
    }
    sdl().RenderPresent(renderer_);
    for (std::uint32_t& pixel : pixels)
        pixel &= 0xffffff;
    return pixels;
}

void BoardWindow::save_capture()
{
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels = capture(width, height);
    std::string name = next_free_capture_name(), error;
    if (!write_rgb_png(name, width, height, pixels, error)) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", error.c_str());
        return;
    }
    report_saved(name);
}

void BoardWindow::reset_board()
{
    board_.input("reset", [this] { board_.reset(); });
}

void BoardWindow::save_state()
{
    const std::string name = next_free_name(".state");
    try {
        board::save_snapshot(board_, name);
    } catch (const board::SnapshotError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return;
    }
    // Set only after the save succeeded, so after a failure F7 still loads the previous good
    // state.
    saved_state_ = name;
    report_saved(name);
}

void BoardWindow::load_saved_state()
{
    if (saved_state_.empty()) {
        std::fprintf(stderr, "s3cev40-sim: no state to load: F6 saves one first\n");
        return;
    }
    const std::string path = saved_state_;
    try {
        board_.input("load-state " + path, [this, path] { board::load_snapshot(board_, path); });
    } catch (const board::SnapshotError& e) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", e.what());
        return;
    }
    must_draw_ = true;
    texture_stale_ = true; // the panel's version may repeat one shown before
    std::fprintf(stderr, "s3cev40-sim: loaded %s\n", path.c_str());
}

void BoardWindow::take_terminal_commands(TerminalCommands& commands)
{
    // The commands run the same methods as the keys. They capture this, so they must not be called
    // after the window is destroyed.
    commands.tap = [this](int input) { held_.tap(input); };
    commands.screenshot = [this] { save_capture(); };
    commands.pause = [this] { set_paused(!paused_); };
    commands.reset = [this] { reset_board(); };
    commands.quit = [this] { close(); };
}

void BoardWindow::set_paused(bool paused)
{
    paused_ = paused;
    sdl().SetWindowTitle(window_, paused ? (std::string(TITLE) + " (paused)").c_str() : TITLE);
}

std::uint32_t BoardWindow::panel_colour(int level) const
{
    return frontend::panel_colour(level, grey_green_);
}

void BoardWindow::draw()
{
    Shown now = current();
    // The window can be larger than the layout, so the background reaches at least 4096 pixels
    // each way instead of stopping at the layout's edge.
    fill({ 0, 0, std::max(layout_.width, 4096), std::max(layout_.height, 4096) }, BACKGROUND);
    draw_panel();
    draw_keypad(now.board.keys);
    draw_digit(now.board.segments);
    draw_leds(now.board.leds);
    draw_buttons(now.board.buttons);
    draw_help();
    shown_ = now;
    must_draw_ = false;
}

void BoardWindow::update_panel_texture()
{
    void* pixels = nullptr;
    int pitch = 0;
    // On failure texture_stale_ stays set, so the next draw tries again; until then the old pixels
    // are shown.
    if (sdl().LockTexture(panel_texture_, nullptr, &pixels, &pitch) != 0)
        return;
    paint_panel(board_.lcd().panel(), panel_palette(grey_green_), static_cast<std::uint32_t*>(pixels),
        static_cast<std::size_t>(pitch) / sizeof(std::uint32_t));
    sdl().UnlockTexture(panel_texture_);
    texture_stale_ = false;
}

void BoardWindow::draw_panel()
{
    if (texture_stale_)
        update_panel_texture();
    const SDL_Rect& p = layout_.panel;
    fill({ p.x - BEZEL, p.y - BEZEL, p.w + 2 * BEZEL, p.h + 2 * BEZEL }, BEZEL_COLOUR);
    sdl().RenderCopy(renderer_, panel_texture_, nullptr, &p);
}

void BoardWindow::draw_keypad(std::uint16_t keys_down)
{
    draw_text(layout_.keypad_title.x, layout_.keypad_title.y, "KEYPAD", 1, LABEL);
    for (int k = 0; k < 16; ++k) {
        bool down = keys_down & (1u << k);
        fill(layout_.keys[k], down ? KEY_DOWN : KEY_UP);
        draw_centred(layout_.keys[k], std::string(1, "0123456789ABCDEF"[k]), 2, KEY_TEXT);
    }
}

void BoardWindow::draw_digit(std::uint8_t segments)
{
    const SDL_Rect& d = layout_.digit;
    fill(d, DIGIT_FACE);
    for (const SegmentShape& part : digit_segments())
        fill(
            { d.x + part.x, d.y + part.y, part.w, part.h }, (segments & part.bit) ? SEGMENT_ON : SEGMENT_OFF);
}

void BoardWindow::draw_leds(std::uint8_t leds)
{
    for (int i = 0; i < 2; ++i) {
        const SDL_Rect& r = layout_.leds[i];
        const int radius = r.w / 2, cx = r.x + radius, cy = r.y + radius;
        std::uint32_t colour = (leds & (1u << i)) ? LED_ON : LED_OFF;
        // The disc is built from strips one pixel high; half is the largest whole number whose
        // square plus dy squared stays within the radius squared. With radius 14, dy = -10 gives 9
        // (81 + 100 <= 196), a strip 18 wide.
        for (int dy = -radius; dy < radius; ++dy) {
            int half = 0;
            while ((half + 1) * (half + 1) + dy * dy <= radius * radius)
                ++half;
            fill({ cx - half, cy + dy, 2 * half, 1 }, colour);
        }
        draw_centred({ r.x - 16, r.y + r.h + 6, r.w + 32, 16 }, i == 0 ? "LED1" : "LED2", 1, LABEL);
    }
}

void BoardWindow::draw_buttons(std::uint8_t buttons_down)
{
    const char* const names[2] = { "< LEFT", "RIGHT >" };
    for (int b = 0; b < 2; ++b) {
        fill(layout_.buttons[b], (buttons_down & (1u << b)) ? KEY_DOWN : KEY_UP);
        draw_centred(layout_.buttons[b], names[b], 1, KEY_TEXT);
    }
}

void BoardWindow::set_halted(bool halted)
{
    // Repeated calls with the same state return here, without touching the title. A real change
    // has to set must_draw_ itself, since the comparison of Shown values does not cover halted_.
    if (halted == halted_)
        return;
    halted_ = halted;
    sdl().SetWindowTitle(window_, halted ? "S3CEV40 virtual board - HALTED by gdb" : "S3CEV40 virtual board");
    must_draw_ = true;
}

void BoardWindow::draw_help()
{
    int y = layout_.help.y;
    if (halted_)
        draw_text(layout_.help.x, y - 20, "HALTED (gdb)", 1, 0xc00000);
    for (const char* line : HELP) {
        draw_text(layout_.help.x, y, line, 1, LABEL);
        y += 16;
    }
}

// Text in the firmware's own 8x16 font, each glyph pixel a scale x scale square.
void BoardWindow::draw_text(int x, int y, const std::string& text, int scale, std::uint32_t rgb)
{
    if (font_.empty())
        return;
    std::vector<SDL_Rect> rects;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast to an unsigned byte keeps characters from 0x80 up from giving a negative index.
        // 'A' is 65, so its rows start at byte 1040.
        const std::uint8_t* glyph = &font_[std::size_t { static_cast<std::uint8_t>(text[i]) } * 16];
        for (int row = 0; row < 16; ++row) {
            for (int column = 0; column < 8; ++column) {
                if (glyph[row] & (0x80 >> column)) {
                    int left = x + (static_cast<int>(i) * 8 + column) * scale;
                    rects.push_back({ left, y + row * scale, scale, scale });
                }
            }
        }
    }
    sdl().SetRenderDrawColor(renderer_, rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff, 0xff);
    sdl().RenderFillRects(renderer_, rects.data(), static_cast<int>(rects.size()));
}

void BoardWindow::draw_centred(const SDL_Rect& box, const std::string& text, int scale, std::uint32_t rgb)
{
    // Text larger than the box spills over evenly on both sides. A key digit at scale 2 is 16 by
    // 32 in a 52-pixel key, so it starts 18 right and 10 down.
    int width = static_cast<int>(text.size()) * 8 * scale, height = 16 * scale;
    draw_text(box.x + (box.w - width) / 2, box.y + (box.h - height) / 2, text, scale, rgb);
}

void BoardWindow::fill(const SDL_Rect& rect, std::uint32_t rgb)
{
    sdl().SetRenderDrawColor(renderer_, rgb >> 16 & 0xff, rgb >> 8 & 0xff, rgb & 0xff, 0xff);
    sdl().RenderFillRect(renderer_, &rect);
}

std::uint32_t BoardWindow::window_id() const
{
    return sdl().GetWindowID(window_);
}

} // namespace frontend
