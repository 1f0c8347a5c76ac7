// The board behind the web page: the functions the page's script calls. The page fetches
// the firmware and the screen bitmaps into the in-memory file system, starts the board,
// and then calls page_step from a timer; everything board-facing (keys, the panel's
// picture, the digit, pacing) is the code the window uses.
#include <emscripten/emscripten.h>

#include <memory>
#include <string>
#include <vector>

#include "frontend/board_inputs.h"
#include "frontend/board_view.h"
#include "frontend/digit_picture.h"
#include "frontend/pacer.h"
#include "frontend/panel_picture.h"
#include "frontend/png.h"
#include "frontend/serial_charset.h"
#include "scenario/board_setup.h"
#include "scenario/scenario.h"
#include "scenario/session_recording.h"

namespace {

constexpr const char* MONITOR_ELF = "/rom/monitor.elf"; // embedded in the build
constexpr const char* SCREENSHOT_FILE = "/tmp/screenshot.png";
constexpr const char* SESSION_FILE = "/tmp/session.scn";
constexpr const char* SESSION_HEADER = "# Recorded on the web page: every input with its virtual time.\n"
                                       "# Replay: s3cev40-sim --headless --script FILE\n";

struct Page {
    board::BoardConfig config;
    std::unique_ptr<board::Board> board;
    std::unique_ptr<frontend::HeldInputs> held;
    std::unique_ptr<frontend::Pacer> pacer;
    std::unique_ptr<scenario::SessionRecording> session;
    frontend::Utf8ToLatin1 typed;
    std::string uart_out; // UTF-8, not yet taken by the page
    std::string error;
    std::vector<std::uint32_t> panel_rgba = std::vector<std::uint32_t>(
        static_cast<std::size_t>(frontend::PANEL_WIDTH) * frontend::PANEL_HEIGHT);
};

Page page;

// A new board from reset, and a new recording of the session from there. On failure the
// board that ran before (if any) goes on.
bool start_board()
{
    std::unique_ptr<board::Board> board;
    try {
        board = std::make_unique<board::Board>(page.config);
    } catch (const std::exception& e) {
        page.error = e.what();
        return false;
    }
    page.session.reset(); // these refer to the board they were made for
    page.held.reset();
    page.pacer.reset();
    if (page.board)
        page.board->print_report_summary(); // the end of its run, on the console
    page.board = std::move(board);
    page.session = std::make_unique<scenario::SessionRecording>(*page.board, SESSION_FILE, SESSION_HEADER);
    page.board->uart0().add_sink([](std::uint8_t byte, board::Cycles) {
        page.uart_out += frontend::utf8_from_latin1(std::string(1, static_cast<char>(byte)));
    });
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
    page.pacer->set_paused(paused);
    return true;
}

// Runs the board up to the wall clock; returns the milliseconds until the next step.
EMSCRIPTEN_KEEPALIVE int page_step()
{
    frontend::catch_up_with_taps(*page.pacer, *page.held, board::NEVER);
    return page.pacer->wait_ms();
}

EMSCRIPTEN_KEEPALIVE void page_pause(bool paused)
{
    page.pacer->set_paused(paused);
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

// Text a person typed (UTF-8; the page ends lines with a line feed) to the firmware, in
// its ISO-8859-1.
EMSCRIPTEN_KEEPALIVE void page_type(const char* utf8)
{
    std::string bytes = page.typed.feed(utf8);
    if (bytes.empty())
        return;
    scenario::send_uart(*page.board, bytes);
}

// The session since the board started, as a scenario script that replays it headless
// (every input at its virtual time, then a wait up to now); "" when it cannot be had.
EMSCRIPTEN_KEEPALIVE const char* page_session()
{
    static std::string script;
    if (!page.session->script(script, page.error))
        script.clear();
    return script.c_str();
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

// The digit's segments, for the page to draw them once: x, y, w, h, bit and name ('a'..'g',
// '.') of each.
EMSCRIPTEN_KEEPALIVE int page_segment_shape(int index, int field)
{
    const frontend::SegmentShape s = frontend::digit_segments().at(static_cast<std::size_t>(index));
    const int fields[] = { s.x, s.y, s.w, s.h, s.bit, s.name };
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
