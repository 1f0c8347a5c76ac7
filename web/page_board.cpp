// The board behind the web page: the functions the page's script calls. The page fetches
// the firmware and the screen bitmaps into the in-memory file system, starts the board,
// and then calls page_step from a timer; everything board-facing (keys, the panel's
// picture, the digit, pacing) is the code the window uses.
#include <emscripten/emscripten.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "frontend/board_inputs.h"
#include "frontend/board_view.h"
#include "frontend/digit_picture.h"
#include "frontend/pacer.h"
#include "frontend/panel_picture.h"
#include "frontend/png.h"
#include "tools/sim/scenario.h"

namespace {

constexpr const char* MONITOR_ELF = "/rom/monitor.elf"; // embedded in the build
constexpr const char* SCREENSHOT_FILE = "/tmp/screenshot.png";

struct Page {
    board::BoardConfig config;
    std::unique_ptr<board::Board> board;
    std::unique_ptr<frontend::HeldInputs> held;
    std::unique_ptr<frontend::Pacer> pacer;
    std::string uart_out; // UTF-8, not yet taken by the page
    std::string error;
    std::vector<std::uint32_t> panel_rgba = std::vector<std::uint32_t>(
        static_cast<std::size_t>(frontend::PANEL_WIDTH) * frontend::PANEL_HEIGHT);
};

Page page;

void append_utf8_of_latin1(std::string& out, std::uint8_t byte)
{
    if (byte < 0x80) {
        out += static_cast<char>(byte);
    } else {
        out += static_cast<char>(0xc0 | byte >> 6);
        out += static_cast<char>(0x80 | (byte & 0x3f));
    }
}

// What a person typed, UTF-8, as the firmware reads it: ISO-8859-1 ('?' for what it
// cannot hold), lines ended by a line feed.
std::string latin1_of_typed(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        unsigned char c = static_cast<unsigned char>(utf8[i]);
        unsigned code = c;
        std::size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        if (length > 1 && i + length <= utf8.size()) {
            code = c & (0x7f >> length);
            for (std::size_t k = 1; k < length; ++k)
                code = code << 6 | (static_cast<unsigned char>(utf8[i + k]) & 0x3f);
        }
        i += length;
        if (code == '\r') {
            out += '\n';
            if (i < utf8.size() && utf8[i] == '\n')
                ++i;
        } else {
            out += code < 0x100 ? static_cast<char>(code) : '?';
        }
    }
    return out;
}

bool start_board()
{
    try {
        page.board = std::make_unique<board::Board>(page.config);
    } catch (const std::exception& e) {
        page.error = e.what();
        page.board.reset();
        return false;
    }
    page.board->uart0().add_sink(
        [](std::uint8_t byte, board::Cycles) { append_utf8_of_latin1(page.uart_out, byte); });
    page.held = std::make_unique<frontend::HeldInputs>(*page.board);
    page.pacer = std::make_unique<frontend::Pacer>(*page.board);
    return true;
}

} // namespace

extern "C" {

// Starts the board on the firmware at `firmware_elf` with the bitmaps in `assets_dir`;
// false with page_error() on failure.
EMSCRIPTEN_KEEPALIVE bool page_start(const char* firmware_elf, const char* assets_dir)
{
    page.config = scenario::board_config(MONITOR_ELF, firmware_elf, assets_dir);
    return start_board();
}

EMSCRIPTEN_KEEPALIVE const char* page_error()
{
    return page.error.c_str();
}

// Power-cycles the board: the same firmware from reset, nothing held.
EMSCRIPTEN_KEEPALIVE bool page_reset()
{
    bool paused = page.pacer && page.pacer->paused();
    if (!start_board())
        return false;
    if (paused)
        page.pacer->pause();
    return true;
}

// Runs the board up to the wall clock; returns the milliseconds until the next step.
EMSCRIPTEN_KEEPALIVE int page_step()
{
    page.pacer->catch_up();
    return page.pacer->wait_ms();
}

EMSCRIPTEN_KEEPALIVE void page_pause(bool paused)
{
    if (paused)
        page.pacer->pause();
    else
        page.pacer->resume();
}

EMSCRIPTEN_KEEPALIVE double page_seconds()
{
    return page.board->seconds_from_cycles(page.board->now());
}

// A keyboard key (`code` names the physical key, `key` what it types) goes down or up;
// returns whether it holds a keypad key or button.
EMSCRIPTEN_KEEPALIVE bool page_key(const char* code, const char* key, bool down)
{
    int input = frontend::input_of_key(key);
    long id = static_cast<long>(std::hash<std::string>()(code));
    if (input < 0 && down)
        return false;
    page.held->key(id, input, down);
    return input >= 0;
}

// A pointer (mouse or touch) holds an input (0..15 keypad, 16/17 buttons) or none (-1).
EMSCRIPTEN_KEEPALIVE void page_pointer(int pointer_id, int input)
{
    page.held->pointer(pointer_id, input);
}

EMSCRIPTEN_KEEPALIVE void page_let_go_of_keys()
{
    page.held->let_go_of_keys();
}

EMSCRIPTEN_KEEPALIVE void page_type(const char* utf8)
{
    std::string bytes = latin1_of_typed(utf8);
    page.board->input("uart", [&] { page.board->uart0().send_to_board(bytes); });
}

// What the firmware sent since the last call, as UTF-8.
EMSCRIPTEN_KEEPALIVE const char* page_take_uart()
{
    static std::string taken;
    taken.swap(page.uart_out);
    page.uart_out.clear();
    return taken.c_str();
}

// What the page shows besides the panel.
EMSCRIPTEN_KEEPALIVE double page_panel_version()
{
    return static_cast<double>(page.board->lcd().panel_version());
}
EMSCRIPTEN_KEEPALIVE int page_keys()
{
    return frontend::view_of(*page.board).keys;
}
EMSCRIPTEN_KEEPALIVE int page_buttons()
{
    return frontend::view_of(*page.board).buttons;
}
EMSCRIPTEN_KEEPALIVE int page_leds()
{
    return frontend::view_of(*page.board).leds;
}
EMSCRIPTEN_KEEPALIVE int page_segments()
{
    return frontend::view_of(*page.board).segments;
}

// The digit's segments, for the page to draw them once: x, y, w, h, bit for each.
EMSCRIPTEN_KEEPALIVE int page_segment_shape(int index, int field)
{
    const frontend::SegmentShape s = frontend::digit_segments().at(static_cast<std::size_t>(index));
    const int fields[] = { s.x, s.y, s.w, s.h, s.bit };
    return fields[field];
}

// The panel in RGBA bytes (as a canvas takes them), in grey-green or plain greys.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* page_panel_rgba(bool grey_green)
{
    frontend::Palette palette = frontend::panel_palette(grey_green);
    for (std::uint32_t& colour : palette) {
        // 0x00RRGGBB to the bytes R, G, B, 255 of a little-endian word.
        colour = 0xff000000u | (colour & 0xff) << 16 | (colour & 0xff00) | (colour >> 16 & 0xff);
    }
    frontend::paint_panel(page.board->lcd().panel(), palette, page.panel_rgba.data());
    return page.panel_rgba.data();
}

// Writes the panel as a scenario's screenshot does; returns the file's path, or "".
EMSCRIPTEN_KEEPALIVE const char* page_screenshot()
{
    if (!frontend::write_panel_png(SCREENSHOT_FILE, page.board->lcd().panel(), page.error))
        return "";
    return SCREENSHOT_FILE;
}

} // extern "C"
