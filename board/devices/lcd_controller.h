// The S3C44B0X's LCD controller driving the board's 320x240 4-bit single-scan STN panel in
// 16 grey levels. Its DMA reads the frame buffer from memory where LCDSADDR1..3 point,
// frame after frame at the rate LCDCON1 and LCDCON2 give; the model takes one snapshot of
// the buffer at the end of each frame's scan and shows it as the panel, and fetches it
// again only when its memory or the registers have been written since.
//
// Timing (MCLK cycles): VCLK = MCLK / (2 x CLKVAL); a 4-bit panel takes 4 pixels per VCLK,
// so a line is (HOZVAL + 1) VCLKs plus the line pulse (WLH) and its delay (WDLY), 4 to 16
// MCLK each, and the line blank (LINEBLANK x 8 MCLK); a frame is (LINEVAL + 1) lines; the
// line counter LINECNT counts the lines of the current frame down. With the firmware's
// settings: (80 x 56 + 4 + 4) x 240 = 1,077,120 cycles, 59.4 frames a second at 64 MHz.
//
// Memory: the buffer lies in the 4 MB bank LCDBANK (address bits 27..22); a line starts
// at LCDBASEU + y x (PAGEWIDTH + OFFSIZE) half-words and is PAGEWIDTH half-words long,
// addresses wrapping inside the bank. The DMA fetches words and sends each word's most
// significant byte first; with BSWP (LCDSADDR2 bit 29) the byte at the lowest address
// goes first. In each byte the high nibble is the left pixel. A pixel's 4-bit value is its
// grey level on the panel, 0 white to 15 black (inverted with INVVD).
//
// The board's panel takes 320x240 pixels on 4 data lines in 16 grey levels; any other
// mode or size, a page width other than one panel line, or an end address that does not
// match the geometry is reported, and a mode the panel cannot show leaves it blank.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "board/bus/device.h"
#include "board/bus/services.h"

namespace board {

class LcdController : public Device {
public:
    static constexpr std::uint32_t BASE = 0x01f00000;
    static constexpr std::uint32_t SIZE = 0x48;
    static constexpr int WIDTH = 320;
    static constexpr int HEIGHT = 240;
    static constexpr std::size_t FRAME_BYTES = WIDTH * HEIGHT / 2;
    static constexpr std::uint32_t CLOCK_GATE = 1u << 6; // CLKCON
    // Grey level 0 (white) to 15 (black) of every panel pixel, row by row.
    using Frame = std::array<std::uint8_t, std::size_t { WIDTH } * HEIGHT>;

    explicit LcdController(Services& services);

    RegisterTable register_table() const override { return registers_.table(); }
    std::uint32_t read(std::uint32_t offset, unsigned width) override;
    void write(std::uint32_t offset, unsigned width, std::uint32_t value) override;
    void reset() override;
    void save_state(StateWriter& out) const override;
    void load_state(StateReader& in) override;
    std::uint32_t clock_gate() const override { return CLOCK_GATE; }
    // Without its clock the controller scans nothing and the panel goes blank.
    void clocks_changed() override;
    bool peek(std::uint32_t offset, unsigned width, Cycles at, std::uint32_t& value) const override;
    Cycles next_change(std::uint32_t offset, Cycles after) const override;

    // The panel as last scanned; all 0 (white) while video output is off.
    const Frame& panel() const { return panel_; }
    // Counts the changes of the panel's content (frames that differ, switching off).
    std::uint64_t panel_version() const { return panel_version_; }
    // Frames scanned since video output was first enabled.
    std::uint64_t frames() const { return frames_; }
    // Frames whose buffer was read from memory: a frame whose buffer and registers have not
    // been written since the last fetch shows the same picture and is not fetched again.
    std::uint64_t fetches() const { return fetches_; }
    bool video_on() const { return (registers_[0x00] & ENVID) != 0; } // LCDCON1
    // Length of a frame and of a line at the current settings, in MCLK cycles.
    Cycles frame_cycles() const;
    Cycles line_cycles() const;

private:
    static constexpr std::uint32_t ENVID = 1u << 0;
    // A piece of the memory a frame was fetched from: its written version then and, for
    // the pieces at the buffer's ends, the bytes it held.
    struct WatchedMemory {
        std::uint32_t address, size;
        std::uint64_t version;
        bool compared;
        std::vector<std::uint8_t> bytes;
    };

    std::uint32_t register_value(std::uint32_t offset, Cycles at) const;
    std::uint32_t line_counter(Cycles at) const;
    void store(std::uint32_t offset, std::uint32_t value);
    bool scanning() const { return video_on() && services().clock_on(CLOCK_GATE); }
    void video_switched(bool on);
    void start_frame();
    void end_frame();
    bool check_settings();
    bool buffer_written();
    void watch_buffer();
    bool same_bytes(const WatchedMemory& piece);
    void fetch_frame(std::vector<std::uint8_t>& shown);
    bool read_words(std::uint32_t start, std::uint32_t size);
    void place_line(bool read, std::uint32_t offset, bool swap, std::uint8_t* shown) const;
    // Converts the lines of `shown` that differ from last_shown_ into the panel.
    void show(const std::vector<std::uint8_t>& shown);
    void blank_panel();

    RegisterFile<SIZE / 4> registers_;
    Scheduler::EventId frame_event_ = 0;
    Cycles frame_start_ = 0;
    Cycles frame_line_cycles_ = 0; // of the frame being scanned
    std::vector<std::uint8_t> words_; // memory as the DMA last read it
    std::vector<std::uint8_t> shown_; // the frame being scanned, in display order
    std::vector<std::uint8_t> last_shown_; // the bytes behind panel_, in display order
    std::uint32_t last_inversion_ = 0; // the XOR applied to last_shown_
    Frame panel_ {};
    std::uint64_t panel_version_ = 0;
    std::uint64_t frames_ = 0;
    std::uint64_t fetches_ = 0;
    std::uint64_t register_writes_ = 0;
    std::uint64_t register_writes_fetched_ = 0; // register_writes_ at the last fetch
    // The memory the DMA read at the last fetch, in pieces with their written versions.
    std::vector<WatchedMemory> watched_;
    std::vector<std::uint8_t> scratch_;
};

} // namespace board
