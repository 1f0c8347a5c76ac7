// The LCD controller: its register table, the frame timing and line counter, and the
// frames its DMA fetches onto the panel.
#include "lcd_controller.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace board {

namespace {

enum Offset : std::uint32_t {
    LCDCON1 = 0x00,
    LCDCON2 = 0x04,
    LCDSADDR1 = 0x08,
    LCDSADDR2 = 0x0c,
    LCDSADDR3 = 0x10,
    LCDCON3 = 0x40,
};

// One register per word. The dithering patterns come up holding the values the chip's
// documentation recommends.
constexpr Register REGISTERS[] = {
    { LCDCON1, "LCDCON1", 0, 0x003fffff },
    { LCDCON2, "LCDCON2", 0, 0xffffffff },
    { LCDSADDR1, "LCDSADDR1", 0, 0x1fffffff },
    { LCDSADDR2, "LCDSADDR2", 0, 0x3fffffff },
    { LCDSADDR3, "LCDSADDR3", 0, 0x000fffff },
    { 0x14, "REDLUT", 0, 0xffffffff },
    { 0x18, "GREENLUT", 0, 0xffffffff },
    { 0x1c, "BLUELUT", 0, 0x0000ffff },
    { 0x20, "DP1_2", 0xa5a5, 0x0000ffff },
    { 0x24, "DP4_7", 0xba5da65, 0x0fffffff },
    { 0x28, "DP3_5", 0xa5a5f, 0x000fffff },
    { 0x2c, "DP2_3", 0xd6b, 0x00000fff },
    { 0x30, "DP5_7", 0xeb7b5ed, 0x0fffffff },
    { 0x34, "DP3_4", 0x7dbe, 0x0000ffff },
    { 0x38, "DP4_5", 0x7ebdf, 0x000fffff },
    { 0x3c, "DP6_7", 0x7fdfbfe, 0x0fffffff },
    { LCDCON3, "LCDCON3", 0, 0x00000001 },
    { 0x44, "DITHMODE", 0, 0x0007ffff },
};
constexpr RegisterTable TABLE = REGISTERS;
static_assert(TABLE.fits(LcdController::SIZE / 4) && TABLE.size() == LcdController::SIZE / 4);

constexpr std::uint32_t field(std::uint32_t value, int high, int low)
{
    return (value >> low) & ((1u << (high - low + 1)) - 1);
}

// LCDCON1
constexpr int LINECNT_SHIFT = 22;
constexpr std::uint32_t INVVD = 1u << 1, INVFRAME = 1u << 2, INVLINE = 1u << 3, INVCLK = 1u << 4;
constexpr std::uint32_t DISMODE_4BIT_SINGLE = 1;
constexpr std::uint32_t MIN_CLKVAL = 2;
// LCDSADDR1
constexpr std::uint32_t MODESEL_16_GREY = 2;
// LCDSADDR2
constexpr std::uint32_t BSWP = 1u << 29;
// The panel: 320 pixels on 4 data lines, 240 lines, one line 80 half-words of 4-bit pixels.
constexpr std::uint32_t PANEL_HOZVAL = LcdController::WIDTH / 4 - 1;
constexpr std::uint32_t PANEL_LINEVAL = LcdController::HEIGHT - 1;
constexpr std::uint32_t PANEL_PAGEWIDTH = LcdController::WIDTH * 4 / 16;
constexpr std::uint32_t LINE_BYTES = PANEL_PAGEWIDTH * 2;
constexpr std::uint32_t BANK_BYTES = 1u << 22;
constexpr std::uint32_t HALFWORD_INDEX_MASK = 0x1fffff;

const char* const DISMODE_NAMES[4]
    = { "4-bit dual scan", "4-bit single scan", "8-bit single scan", "reserved" };
const char* const MODESEL_NAMES[4] = { "monochrome", "4 grey levels", "16 grey levels", "colour" };

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

} // namespace

LcdController::LcdController(Services& services)
    : Device(services, "LCD controller", BASE, SIZE)
    , registers_(REGISTERS)
{
}

void LcdController::clocks_changed()
{
    if (scanning() != (frame_event_ != 0)) {
        video_switched(scanning());
    }
}

void LcdController::reset()
{
    registers_.reset();
    video_switched(false);
}

// The frame being scanned, the panel, and what the last fetch read with the written
// versions it saw, so that the next frame fetches again exactly when the uninterrupted run
// would. The DMA's words and the frame under construction are filled whole at each fetch.
void LcdController::save_state(StateWriter& out) const
{
    registers_.save_state(out);
    services().scheduler().save_event(out, frame_event_);
    out.u64(frame_start_);
    out.u64(frame_line_cycles_);
    out.bytes(last_shown_.data(), last_shown_.size());
    out.u32(last_inversion_);
    out.bytes(panel_.data(), panel_.size());
    for (std::uint64_t count :
        { panel_version_, frames_, fetches_, register_writes_, register_writes_fetched_ })
        out.u64(count);
    out.u64(watched_.size());
    for (const WatchedMemory& piece : watched_) {
        out.u32(piece.address);
        out.u32(piece.size);
        out.u64(piece.version);
        out.boolean(piece.compared);
        out.bytes(piece.bytes.data(), piece.bytes.size());
    }
}

void LcdController::load_state(StateReader& in)
{
    registers_.load_state(in);
    frame_event_ = services().scheduler().load_event(in, [this] { end_frame(); });
    frame_start_ = in.u64();
    frame_line_cycles_ = in.u64();
    last_shown_ = in.bytes();
    if (!last_shown_.empty() && last_shown_.size() != FRAME_BYTES)
        throw StateError("corrupt state: an LCD frame of " + std::to_string(last_shown_.size()) + " bytes");
    last_inversion_ = in.u32();
    in.bytes_into(panel_.data(), panel_.size());
    for (std::uint64_t* count :
        { &panel_version_, &frames_, &fetches_, &register_writes_, &register_writes_fetched_ })
        *count = in.u64();
    const std::uint64_t pieces = in.u64();
    if (pieces > LcdController::HEIGHT + 2)
        throw StateError("corrupt state: " + std::to_string(pieces) + " pieces of LCD frame buffer");
    watched_.clear();
    for (std::uint64_t i = 0; i < pieces; ++i) {
        WatchedMemory piece {};
        piece.address = in.u32();
        piece.size = in.u32();
        piece.version = in.u64();
        piece.compared = in.boolean();
        piece.bytes = in.bytes();
        watched_.push_back(std::move(piece));
    }
}

std::uint32_t LcdController::read(std::uint32_t offset, unsigned width)
{
    if (width != 4) {
        services().report(std::string("LCD controller: ") + std::to_string(width) + "-byte read of "
            + register_name(offset) + ", a word register");
    }
    return register_value(offset, services().now());
}

bool LcdController::peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const
{
    (void)width;
    value = register_value(offset, at);
    return true;
}

// Only the line counter changes on its own, once per line while the controller scans.
Cycles LcdController::next_change(std::uint32_t offset, Cycles after) const
{
    if (offset != LCDCON1 || !video_on() || frame_line_cycles_ == 0)
        return NEVER;
    Cycles into_frame = after < frame_start_ ? 0 : after - frame_start_;
    return frame_start_ + (into_frame / frame_line_cycles_ + 1) * frame_line_cycles_;
}

std::uint32_t LcdController::register_value(std::uint32_t offset, Cycles at) const
{
    std::uint32_t value = registers_[offset];
    if (offset == LCDCON1) {
        value |= line_counter(at) << LINECNT_SHIFT;
    }
    return value;
}

// LINECNT counts down from LINEVAL to 0 over the frame being scanned.
std::uint32_t LcdController::line_counter(Cycles at) const
{
    if (!video_on() || frame_line_cycles_ == 0 || at < frame_start_)
        return 0;
    std::uint32_t lineval = field(registers_[LCDCON2], 9, 0);
    Cycles line = (at - frame_start_) / frame_line_cycles_;
    return line >= lineval ? 0 : static_cast<std::uint32_t>(lineval - line);
}

void LcdController::write(std::uint32_t offset, unsigned width, std::uint32_t value)
{
    std::uint32_t old = registers_[offset];
    if (width != 4) {
        services().report(std::string("LCD controller: ") + std::to_string(width) + "-byte write of "
            + register_name(offset) + ", a word register");
        std::uint32_t low = (1u << (8 * width)) - 1;
        value = (old & ~low) | (value & low);
    }
    store(offset, value);
    if (offset == LCDCON1 && ((old ^ registers_[LCDCON1]) & ENVID)) {
        video_switched(scanning());
    }
}

void LcdController::store(std::uint32_t offset, std::uint32_t value)
{
    registers_.write(offset, value);
    ++register_writes_;
}

Cycles LcdController::line_cycles() const
{
    std::uint32_t con1 = registers_[LCDCON1], con2 = registers_[LCDCON2];
    Cycles vclk = Cycles { 2 } * std::max(field(con1, 21, 12), MIN_CLKVAL);
    Cycles line_pulse = Cycles { 4 } * (field(con1, 11, 10) + 1);
    Cycles delay = Cycles { 4 } * (field(con1, 9, 8) + 1);
    Cycles blank = Cycles { 8 } * field(con2, 31, 21);
    return (field(con2, 20, 10) + 1) * vclk + line_pulse + delay + blank;
}

Cycles LcdController::frame_cycles() const
{
    return line_cycles() * (field(registers_[LCDCON2], 9, 0) + 1);
}

// Video output on starts the scan at once; off stops it and the panel goes blank.
void LcdController::video_switched(bool on)
{
    if (on) {
        check_settings();
        start_frame();
        return;
    }
    services().scheduler().cancel(frame_event_);
    frame_event_ = 0;
    frame_line_cycles_ = 0;
    blank_panel();
}

void LcdController::start_frame()
{
    frame_start_ = services().scheduler().event_time(); // frames follow one another exactly
    frame_line_cycles_ = line_cycles();
    frame_event_ = services().scheduler().at(frame_start_ + frame_cycles(), [this] { end_frame(); });
}

void LcdController::end_frame()
{
    ++frames_;
    if (check_settings()) {
        if (buffer_written()) {
            shown_.resize(FRAME_BYTES);
            fetch_frame(shown_);
            watch_buffer();
            ++fetches_;
            show(shown_);
            // The frame just shown is the one the next is compared with; the buffer it
            // leaves is filled again whole by the next fetch.
            last_shown_.swap(shown_);
        }
    } else {
        blank_panel();
    }
    start_frame();
}

// Reports what the panel cannot show; returns whether there is a picture to show.
bool LcdController::check_settings()
{
    std::uint32_t con1 = registers_[LCDCON1], con2 = registers_[LCDCON2];
    std::uint32_t saddr1 = registers_[LCDSADDR1], saddr2 = registers_[LCDSADDR2];
    std::uint32_t saddr3 = registers_[LCDSADDR3];
    bool showable = true;
    auto problem = [&](const std::string& text, bool blanks) {
        services().report("LCD controller: " + text);
        showable = showable && !blanks;
    };
    std::uint32_t dismode = field(con1, 6, 5), modesel = field(saddr1, 28, 27);
    if (dismode != DISMODE_4BIT_SINGLE) {
        problem(std::string("display mode ") + DISMODE_NAMES[dismode]
                + " not supported: the panel is 4-bit single scan",
            true);
    }
    if (modesel != MODESEL_16_GREY) {
        problem(
            std::string(MODESEL_NAMES[modesel]) + " not supported: only 16 grey levels are modelled", true);
    }
    std::uint32_t hozval = field(con2, 20, 10), lineval = field(con2, 9, 0);
    if (hozval != PANEL_HOZVAL || lineval != PANEL_LINEVAL) {
        problem("HOZVAL " + std::to_string(hozval) + " and LINEVAL " + std::to_string(lineval)
                + " do not fit the 320x240 panel (79 and 239)",
            true);
    }
    std::uint32_t pagewidth = field(saddr3, 8, 0), offsize = field(saddr3, 19, 9);
    if (pagewidth != PANEL_PAGEWIDTH) {
        problem("PAGEWIDTH " + std::to_string(pagewidth) + " half-words is not one panel line (80)", true);
    }
    if (field(con1, 21, 12) < MIN_CLKVAL) {
        problem("CLKVAL " + std::to_string(field(con1, 21, 12)) + " below 2 is not allowed", false);
    }
    if (con1 & (INVCLK | INVLINE | INVFRAME)) {
        problem("inverted VCLK, VLINE or VFRAME polarity not supported by the panel", false);
    }
    if (registers_[LCDCON3] & 1) {
        problem("self-refresh mode not supported by the panel", false);
    }
    std::uint32_t expected_end
        = (field(saddr1, 20, 0) + (pagewidth + offsize) * (lineval + 1)) & HALFWORD_INDEX_MASK;
    if (field(saddr2, 20, 0) != expected_end) {
        problem("LCDBASEL " + hex(field(saddr2, 20, 0)) + " does not end the frame buffer (expected "
                + hex(expected_end) + ")",
            false);
    }
    return showable;
}

// Whether the frame may differ from the one last fetched: a register written since, no
// picture shown yet, or a piece of the memory the DMA reads written since. The pieces at
// either end of the buffer may share the core's unit of write tracking with other data
// that changes all the time; a write there counts only if their bytes changed.
bool LcdController::buffer_written()
{
    if (register_writes_ != register_writes_fetched_ || last_shown_.empty() || watched_.empty())
        return true;
    for (bool compared : { false, true }) {
        for (WatchedMemory& piece : watched_) {
            if (piece.compared != compared)
                continue;
            std::uint64_t version = services().written_version(piece.address, piece.size);
            if (version == piece.version)
                continue;
            if (!compared || !same_bytes(piece))
                return true;
            piece.version = version;
        }
    }
    return false;
}

bool LcdController::same_bytes(const WatchedMemory& piece)
{
    scratch_.resize(piece.size);
    return services().read_memory(piece.address, scratch_.data(), piece.size) && scratch_ == piece.bytes;
}

// Notes the memory a fetch read (from the first line's start to the last one's end, in one
// or, where it wraps at the end of the bank, two spans) with its versions.
void LcdController::watch_buffer()
{
    constexpr std::uint32_t END_PIECE = 1024;
    std::uint32_t saddr1 = registers_[LCDSADDR1], saddr3 = registers_[LCDSADDR3];
    std::uint32_t bank = field(saddr1, 26, 21) * BANK_BYTES;
    std::uint32_t first = field(saddr1, 20, 0) * 2, start = first & ~3u;
    std::uint32_t stride = (field(saddr3, 8, 0) + field(saddr3, 19, 9)) * 2;
    std::uint32_t end = first + (HEIGHT - 1) * stride + LINE_BYTES;
    std::uint32_t length = std::min(((end + 3) & ~3u) - start, BANK_BYTES);
    std::uint32_t before_wrap = std::min(length, BANK_BYTES - start);
    watched_.clear();
    register_writes_fetched_ = register_writes_;
    auto watch = [&](std::uint32_t address, std::uint32_t size, bool compared) {
        WatchedMemory piece { address, size, services().written_version(address, size), compared, {} };
        if (compared) {
            piece.bytes.resize(size);
            piece.compared = services().read_memory(address, piece.bytes.data(), size);
        }
        watched_.push_back(std::move(piece));
    };
    auto watch_span = [&](std::uint32_t address, std::uint32_t size) {
        if (size <= 2 * END_PIECE) {
            watch(address, size, true);
            return;
        }
        watch(address, END_PIECE, true);
        watch(address + END_PIECE, size - 2 * END_PIECE, false);
        watch(address + size - END_PIECE, END_PIECE, true);
    };
    watch_span(bank + start, before_wrap);
    if (before_wrap < length)
        watch_span(bank, length - before_wrap);
}

// The frame's bytes in the order the panel receives them. The DMA reads whole words, so
// without byte swap a byte's place in a line is its address with the low two bits flipped.
// A frame without gaps between its lines is read from memory in one piece.
void LcdController::fetch_frame(std::vector<std::uint8_t>& shown)
{
    std::uint32_t saddr1 = registers_[LCDSADDR1], saddr3 = registers_[LCDSADDR3];
    std::uint32_t base = field(saddr1, 20, 0);
    std::uint32_t stride = field(saddr3, 8, 0) + field(saddr3, 19, 9);
    bool swap = (registers_[LCDSADDR2] & BSWP) != 0;
    if (stride == PANEL_PAGEWIDTH) {
        std::uint32_t start = base * 2;
        bool read = read_words(start, FRAME_BYTES);
        for (std::uint32_t y = 0; y < HEIGHT; ++y) {
            place_line(
                read, (start & 3) + y * LINE_BYTES, swap, shown.data() + std::size_t { y } * LINE_BYTES);
        }
        return;
    }
    for (std::uint32_t y = 0; y < HEIGHT; ++y) {
        std::uint32_t start = ((base + y * stride) & HALFWORD_INDEX_MASK) * 2;
        bool read = read_words(start, LINE_BYTES);
        place_line(read, start & 3, swap, shown.data() + std::size_t { y } * LINE_BYTES);
    }
}

// Reads the whole words covering `size` bytes from bank offset `start` into words_,
// wrapping at the end of the bank.
bool LcdController::read_words(std::uint32_t start, std::uint32_t size)
{
    std::uint32_t bank = field(registers_[LCDSADDR1], 26, 21) * BANK_BYTES;
    std::uint32_t first_word = start & ~3u;
    std::uint32_t length = ((start + size + 3) & ~3u) - first_word;
    words_.resize(length);
    std::uint32_t before_wrap = std::min(length, BANK_BYTES - first_word);
    bool read = services().read_memory(bank + first_word, words_.data(), before_wrap)
        && (before_wrap == length
            || services().read_memory(bank, words_.data() + before_wrap, length - before_wrap));
    if (!read) {
        services().report("LCD controller: frame buffer at " + hex(bank + start) + " is not in memory");
    }
    return read;
}

// One line from words_, starting `offset` bytes into it; a line that could not be read
// shows white.
void LcdController::place_line(bool read, std::uint32_t offset, bool swap, std::uint8_t* shown) const
{
    if (!read) {
        std::fill(shown, shown + LINE_BYTES, 0);
    } else if (swap) {
        std::copy(words_.begin() + offset, words_.begin() + offset + LINE_BYTES, shown);
    } else {
        for (std::uint32_t k = 0; k < LINE_BYTES; ++k)
            shown[k] = words_[(offset + k) ^ 3u];
    }
}

namespace {

// The two 4-bit pixels of each byte, the left one in the high nibble.
struct PixelPairs {
    std::uint8_t of[256][2];
    constexpr PixelPairs()
        : of {}
    {
        for (unsigned byte = 0; byte < 256; ++byte) {
            of[byte][0] = static_cast<std::uint8_t>(byte >> 4);
            of[byte][1] = static_cast<std::uint8_t>(byte & 0xf);
        }
    }
};

} // namespace

void LcdController::show(const std::vector<std::uint8_t>& shown)
{
    const std::uint32_t inversion = (registers_[LCDCON1] & INVVD) ? 0xff : 0;
    static constexpr PixelPairs PAIRS {};
    // Only the lines that differ from the last picture's are converted: redrawing the
    // clock's digits changes a few lines of the frame.
    const bool whole = last_shown_.size() != FRAME_BYTES || inversion != last_inversion_;
    bool changed = false;
    for (std::size_t line = 0; line < FRAME_BYTES; line += LINE_BYTES) {
        if (!whole && std::memcmp(&shown[line], &last_shown_[line], LINE_BYTES) == 0)
            continue;
        for (std::size_t i = line; i < line + LINE_BYTES; ++i) {
            const std::uint8_t* pair = PAIRS.of[shown[i] ^ inversion];
            changed = changed || std::memcmp(&panel_[2 * i], pair, 2) != 0;
            std::memcpy(&panel_[2 * i], pair, 2);
        }
    }
    last_inversion_ = inversion;
    if (changed)
        ++panel_version_;
}

void LcdController::blank_panel()
{
    last_shown_.clear();
    if (std::any_of(panel_.begin(), panel_.end(), [](std::uint8_t grey) { return grey != 0; })) {
        panel_.fill(0);
        ++panel_version_;
    }
}

} // namespace board
