// The LCD controller model: its registers, frame timing and line counter, the DMA's view
// of memory (bank, start, page width, offset, byte swap), what it reports, and on the
// firmware image that the panel and the screenshot command show what the driver drew.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "board/devices/interrupt_controller.h"
#include "board/devices/lcd_controller.h"
#include "fake_services.h"
#include "files.h"
#include "frontend/png.h"
#include "harness.h"
#include "scenario/scenario.h"

namespace {

using board::Cycles;
using board::LcdController;

constexpr std::uint32_t RAM_SIZE = 0x00800000;
constexpr std::uint32_t LCDCON1 = 0x00, LCDCON2 = 0x04, LCDSADDR1 = 0x08, LCDSADDR2 = 0x0c, LCDSADDR3 = 0x10;
constexpr std::uint32_t DP1_2 = 0x20, DP6_7 = 0x3c, DITHMODE = 0x44;
// The firmware's settings: VCLK = MCLK / 56, 80 clocks of 4 pixels per line, 240 lines.
constexpr std::uint32_t FIRMWARE_LCDCON1 = 0x1c020, FIRMWARE_LCDCON2 = 0x13cef;
// A line is 80 clocks of 56 cycles plus 4 + 4 cycles, the lengths that the zero WLH and WDLY
// fields select: 4488 cycles, so a frame takes 1,077,120. The 56 is twice CLKVAL, which is 0x1c020
// >> 12 = 28.
constexpr Cycles FRAME = (80 * 56 + 4 + 4) * 240;
constexpr Cycles LINE = FRAME / 240;

// Services with the board's 8 MB of SDRAM behind read_memory.
struct SdramServices : test::FakeServices {
    SdramServices() { memory.resize(RAM_SIZE); }
};

class LcdModel : public ::testing::Test {
protected:
    // Declared before the controller because members are built in this order and the controller's
    // constructor takes the services.
    SdramServices services;
    LcdController lcd { services };

    // The firmware's set-up for a buffer at `start`, with an optional gap between rows.
    void configure(std::uint32_t start, bool byte_swap = true, std::uint32_t offsize = 0)
    {
        // The start's offset inside its 4 MB bank, counted in half-words as the address registers
        // want it: 0x0c100000 gives 0x80000.
        std::uint32_t halfwords = (start & 0x3fffff) >> 1;
        // The end address has 21 bits and wraps within the bank as the buffer does. 0x80000 + 80 *
        // 240 gives 0x84b00, while a start of 0x0c3fff00 gives 0x1fff80 + 0x4b00, which wraps to
        // 0x4a80.
        std::uint32_t end = (halfwords + (80 + offsize) * 240) & 0x1fffff;
        lcd.write(LCDCON1, 4, FIRMWARE_LCDCON1);
        lcd.write(LCDCON2, 4, FIRMWARE_LCDCON2);
        // Bits 28..27 hold the display mode, 10 for the 4 bits per pixel used here; the bank and
        // the start follow below them, as half-word addresses.
        lcd.write(LCDSADDR1, 4, 0x10000000u | (start >> 1));
        lcd.write(LCDSADDR2, 4, (byte_swap ? 0x20000000u : 0) | end);
        // The page width is 80 half-words, which is 160 bytes or 320 pixels of 4 bits. The gap
        // between rows sits above it, from bit 9.
        lcd.write(LCDSADDR3, 4, (offsize << 9) | 80);
    }
    // Changes the enable bit alone. The mask drops bit 0 and also the line counter, which reads
    // back in bits 31..22, so that the other settings are written back as they were.
    void video(bool on) { lcd.write(LCDCON1, 4, (lcd.read(LCDCON1, 4) & 0x3ffffe) | (on ? 1 : 0)); }
    std::vector<std::uint8_t> panel_row(int y, int count = 8)
    {
        // The panel holds one grey level per byte, row after row, unlike the buffer in memory with
        // its two pixels per byte.
        auto first = lcd.panel().begin() + y * LcdController::WIDTH;
        return std::vector<std::uint8_t>(first, first + count);
    }
};

TEST_F(LcdModel, DitheringRegistersComeUpWithTheirDocumentedValues)
{
    EXPECT_EQ(lcd.read(DP1_2, 4), 0xa5a5u);
    EXPECT_EQ(lcd.read(DP6_7, 4), 0x7fdfbfeu);
    EXPECT_EQ(lcd.read(DITHMODE, 4), 0u);
    lcd.write(DITHMODE, 4, 0x12210);
    EXPECT_EQ(lcd.read(DITHMODE, 4), 0x12210u);
    // 0x48 is the word after DITHMODE and 0x02 lies inside LCDCON1; a name is given for neither.
    EXPECT_EQ(lcd.register_name(0x48), nullptr);
    EXPECT_EQ(lcd.register_name(0x02), nullptr);
    EXPECT_STREQ(lcd.register_name(0x40), "LCDCON3");
}

TEST_F(LcdModel, FramesFollowTheClockDividerAndPanelSize)
{
    configure(0x0c100000);
    EXPECT_EQ(lcd.frame_cycles(), FRAME);
    struct Case {
        std::uint32_t lcdcon1, lcdcon2;
        Cycles frame;
    };
    // CLKVAL 10; WLH 16 clocks and WDLY 8 clocks; LINEBLANK 3 (x 8 MCLK).
    const std::vector<Case> cases = {
        { 0x0a020, FIRMWARE_LCDCON2, (80 * 20 + 8) * 240 },
        { 0x1cd20, FIRMWARE_LCDCON2 | (3u << 21), (80 * 56 + 16 + 8 + 24) * 240 },
    };
    for (const Case& c : cases) {
        lcd.write(LCDCON1, 4, c.lcdcon1);
        lcd.write(LCDCON2, 4, c.lcdcon2);
        EXPECT_EQ(lcd.frame_cycles(), c.frame) << std::hex << c.lcdcon1 << " " << c.lcdcon2;
    }
}

TEST_F(LcdModel, PanelShowsTheBufferFromTheEndOfTheFirstFrameOn)
{
    configure(0x0c100000);
    services.poke(0x0c100000, { 0xf5 });
    video(true);
    // The argument of advance is a point in time, not a duration: this stops one cycle before the
    // first frame ends, and the next call moves on by that single cycle.
    services.advance(FRAME - 1);
    EXPECT_EQ(panel_row(0, 2), (std::vector<std::uint8_t> { 0, 0 }));
    services.advance(FRAME);
    // The high half of a byte is the left pixel, so 0xf5 shows as 15 and then 5.
    EXPECT_EQ(panel_row(0, 2), (std::vector<std::uint8_t> { 15, 5 }));
    services.advance(64000000);
    EXPECT_EQ(lcd.frames(), 59u); // 59.4 frames a second
    EXPECT_TRUE(services.reports.empty()) << services.reports.front();
}

// Without its CLKCON clock the controller scans no frame and the panel is blank; the
// scan starts again when the clock comes back.
TEST_F(LcdModel, NoFramesWhileItsClockIsOff)
{
    configure(0x0c100000);
    services.poke(0x0c100000, { 0xf5 });
    video(true);
    services.advance(FRAME);
    ASSERT_EQ(lcd.frames(), 1u);
    services.clkcon &= ~LcdController::CLOCK_GATE;
    // The model is told of the CLKCON change by this call. The panel must be blank right after it,
    // with no time passing in between.
    lcd.clocks_changed();
    EXPECT_EQ(panel_row(0, 2), (std::vector<std::uint8_t> { 0, 0 }));
    // Moves from the end of frame 1 to the time when frame 10 would have ended; the frame count
    // must still be 1.
    services.advance(10 * FRAME);
    EXPECT_EQ(lcd.frames(), 1u);
    services.clkcon |= LcdController::CLOCK_GATE;
    lcd.clocks_changed();
    services.advance(services.scheduler().now() + FRAME);
    EXPECT_EQ(lcd.frames(), 2u);
    EXPECT_EQ(panel_row(0, 2), (std::vector<std::uint8_t> { 15, 5 }));
}

TEST_F(LcdModel, LineCounterCountsDownOverEachFrameAndIsReadOnly)
{
    configure(0x0c100000);
    video(true);
    services.advance(LINE / 2);
    // The counter is in bits 31..22 and starts at LINEVAL, 239. After 100 and a half lines it has
    // stepped 100 times and reads 139, and its next step is due at 101 * LINE.
    EXPECT_EQ(lcd.read(LCDCON1, 4) >> 22, 239u);
    services.advance(100 * LINE + LINE / 2);
    EXPECT_EQ(lcd.read(LCDCON1, 4) >> 22, 139u);
    EXPECT_EQ(lcd.next_change(LCDCON1, services.now()), 101 * LINE);
    std::uint32_t peeked = 0;
    // The time asked about is still ahead of the services' clock: a peek works out the value for a
    // given moment without running up to it.
    ASSERT_TRUE(lcd.peek(LCDCON1, 4, 239 * LINE + 1, peeked));
    EXPECT_EQ(peeked >> 22, 0u);
    services.advance(FRAME + LINE / 2);
    EXPECT_EQ(lcd.read(LCDCON1, 4) >> 22, 239u);
    // Writes ones over the whole counter field together with ordinary settings; the 22 bits below
    // the counter must come out as written.
    lcd.write(LCDCON1, 4, 0xffc00000u | FIRMWARE_LCDCON1 | 1);
    EXPECT_EQ(lcd.read(LCDCON1, 4) & 0x3fffff, FIRMWARE_LCDCON1 | 1);
}

TEST_F(LcdModel, ByteSwapDecidesWhichByteOfAWordIsShownFirst)
{
    services.poke(0x0c100000, { 0x12, 0x34, 0x56, 0x78 });
    // The swap setting works on whole 32-bit words. Without it the word's four bytes are shown
    // last to first, 78 56 34 12, but the two pixels inside each byte keep their order.
    for (bool swap : { true, false }) {
        SCOPED_TRACE(swap ? "byte swap" : "no byte swap");
        configure(0x0c100000, swap);
        video(true);
        // Counted from the present because the second round does not start at time 0. Video goes
        // off at the end of each round, so each setting is written with the scan stopped.
        services.advance(services.now() + FRAME);
        EXPECT_EQ(panel_row(0),
            swap ? (std::vector<std::uint8_t> { 1, 2, 3, 4, 5, 6, 7, 8 })
                 : (std::vector<std::uint8_t> { 7, 8, 5, 6, 3, 4, 1, 2 }));
        video(false);
    }
}

TEST_F(LcdModel, DmaReadsTheBankAndStartWithThePageWidthAndOffset)
{
    const std::uint32_t start = 0x0c612340; // bank 0x31
    const std::uint32_t offsize = 20; // half-words skipped after each line
    // Marks the first byte of each row with the row's own number, 160 + 40 = 200 bytes apart. A
    // wrong stride would show up as a wrong number: row 17 holds 0x11 and must show 1, 1, and row
    // 239 holds 0xef and must show 14, 15.
    for (int y = 0; y < 240; ++y) {
        services.poke(
            start + static_cast<std::uint32_t>(y) * (160 + 2 * offsize), { static_cast<std::uint8_t>(y) });
    }
    configure(start, true, offsize);
    video(true);
    services.advance(FRAME);
    for (int y : { 0, 1, 17, 239 }) {
        EXPECT_EQ(panel_row(y, 2),
            (std::vector<std::uint8_t> { std::uint8_t((y >> 4) & 0xf), std::uint8_t(y & 0xf) }))
            << "row " << y;
    }
    EXPECT_TRUE(services.reports.empty()) << services.reports.front();
}

TEST_F(LcdModel, VideoOffBlanksThePanelAtOnceAndOnShowsTheBufferAgain)
{
    configure(0x0c100000);
    services.poke(0x0c100000, { 0x9c });
    video(true);
    services.advance(FRAME);
    // Taken while the buffer is on show, so that the blanking itself must count as exactly one
    // change of content.
    std::uint64_t version = lcd.panel_version();
    video(false);
    EXPECT_EQ(panel_row(0, 2), (std::vector<std::uint8_t> { 0, 0 }));
    EXPECT_EQ(lcd.panel_version(), version + 1);
    services.advance(services.now() + 3 * FRAME);
    EXPECT_EQ(panel_row(0, 2), (std::vector<std::uint8_t> { 0, 0 }));
    video(true);
    services.advance(services.now() + FRAME);
    EXPECT_EQ(panel_row(0, 2), (std::vector<std::uint8_t> { 9, 12 }));
}

TEST_F(LcdModel, PanelVersionMovesOnlyWhenTheContentChanges)
{
    configure(0x0c100000);
    video(true);
    services.advance(FRAME);
    std::uint64_t version = lcd.panel_version();
    services.advance(5 * FRAME);
    EXPECT_EQ(lcd.panel_version(), version);
    // The last byte of the frame, 160 * 239 + 159 = 38399. Its low half is the bottom right pixel,
    // which becomes 14, while the high half stays 0.
    services.poke(0x0c100000 + 160 * 239 + 159, { 0x0e });
    services.advance(6 * FRAME);
    EXPECT_EQ(lcd.panel_version(), version + 1);
    EXPECT_EQ(lcd.panel()[239 * 320 + 319], 14);
}

// The buffer is fetched again, and the change shown, only after a byte the DMA reads or a
// register has been written; frames in between, and writes elsewhere in memory, leave it,
// even where the core sees writes only by the kilobyte and the buffer starts and ends in
// the middle of one, next to other data.
TEST_F(LcdModel, FrameIsFetchedAgainOnlyAfterItsBufferOrARegisterIsWritten)
{
    services.write_granularity = 1024;
    // The buffer starts 520 bytes into a kilobyte and, being 38,400 bytes long, ends 8 bytes into
    // another. The bytes poked just before and just after it therefore share a kilobyte with the
    // buffer's own data.
    const std::uint32_t buffer = 0x0c100208;
    configure(buffer);
    services.poke(buffer, { 0x12 });
    video(true);
    services.advance(FRAME);
    ASSERT_EQ(panel_row(0, 2), (std::vector<std::uint8_t> { 1, 2 }));
    ASSERT_EQ(lcd.fetches(), 1u);

    services.advance(services.now() + 5 * FRAME);
    services.poke(buffer - 4, { 0xff }); // just before the buffer
    services.poke(buffer + LcdController::FRAME_BYTES, { 0xff }); // just after it
    services.advance(services.now() + 2 * FRAME);
    EXPECT_EQ(lcd.fetches(), 1u) << "unchanged buffer fetched again";
    // One frame at first, then five with nothing written and two after the writes next to the
    // buffer: eight scanned from a single fetch.
    EXPECT_EQ(lcd.frames(), 8u);

    struct Case {
        const char* what;
        std::function<void()> write;
        std::size_t pixel;
        std::uint8_t grey;
    };
    // The cases run in order on the same buffer. Inversion has to stay last, since it would
    // complement the levels the others expect; it looks at pixel 1, still 2 from the 0x12 poked at
    // the start, which turns into 13.
    const Case cases[] = {
        { "the buffer's last byte", [&] { services.poke(buffer + LcdController::FRAME_BYTES - 1, { 0x0e }); },
            LcdController::WIDTH * LcdController::HEIGHT - 1, 14 },
        { "the buffer's second byte", [&] { services.poke(buffer + 1, { 0x34 }); }, 3, 4 },
        { "the middle of the buffer", [&] { services.poke(buffer + 160 * 120, { 0x50 }); },
            LcdController::WIDTH * 120, 5 },
        { "inverted video data", [&] { lcd.write(LCDCON1, 4, lcd.read(LCDCON1, 4) | 0x2); }, 1, 15 - 2 },
    };
    for (const Case& c : cases) {
        // Read again for each case, so that each write must cause exactly one more fetch, neither
        // none nor one per later frame.
        std::uint64_t fetches = lcd.fetches();
        c.write();
        services.advance(services.now() + FRAME);
        EXPECT_EQ(lcd.fetches(), fetches + 1) << c.what;
        EXPECT_EQ(lcd.panel()[c.pixel], c.grey) << c.what;
    }
}

// A buffer that wraps at the end of its 4 MB bank continues at the bank's start: a write
// there changes the frame too.
TEST_F(LcdModel, WriteWhereTheBufferWrapsInItsBankIsFetched)
{
    const std::uint32_t start = 0x0c3fff00; // 256 bytes before the end of bank 0x30
    configure(start);
    video(true);
    services.advance(FRAME);
    // A second frame with nothing written shows that the count stays at 1, so the later rise to 2
    // comes from the write at the bank's start.
    services.advance(services.now() + FRAME);
    ASSERT_EQ(lcd.fetches(), 1u);
    // Row 0 takes 160 of the 256 bytes before the wrap, which leaves 96 bytes, or 192 pixels, of
    // row 1.
    services.poke(0x0c000000, { 0x70 }); // row 1, pixel 192 (256 bytes into the frame)
    services.advance(services.now() + FRAME);
    EXPECT_EQ(lcd.fetches(), 2u);
    EXPECT_EQ(lcd.panel()[LcdController::WIDTH + 192], 7);
}

TEST_F(LcdModel, InvertedVideoDataShowsEachLevelAsItsComplement)
{
    configure(0x0c100000);
    services.poke(0x0c100000, { 0x0f, 0x3c });
    // Bit 1 inverts the video data and bit 0 turns video on. The levels 0, 15, 3 and 12 in memory
    // then show as 15, 0, 12 and 3.
    lcd.write(LCDCON1, 4, FIRMWARE_LCDCON1 | 0x2 | 1);
    services.advance(FRAME);
    EXPECT_EQ(panel_row(0, 4), (std::vector<std::uint8_t> { 15, 0, 12, 3 }));
}

TEST_F(LcdModel, SettingsThePanelCannotShowAreReported)
{
    // One register value that departs from the firmware's set-up, a part of the report it must
    // cause, and whether the panel goes blank or still shows the buffer.
    struct Case {
        std::uint32_t offset, value;
        const char* report;
        bool blank;
    };
    const std::vector<Case> cases = {
        { LCDCON1, FIRMWARE_LCDCON1 & ~0x60u, "4-bit dual scan", true },
        { LCDCON1, (FIRMWARE_LCDCON1 & ~0x60u) | 0x40u, "8-bit single scan", true },
        { LCDSADDR1, 0x00000000u | (0x0c100000u >> 1), "monochrome", true },
        { LCDSADDR1, 0x18000000u | (0x0c100000u >> 1), "colour", true },
        { LCDCON2, (39u << 10) | 239u, "HOZVAL 39", true },
        { LCDCON2, (79u << 10) | 119u, "LINEVAL 119", true },
        { LCDSADDR3, 40, "PAGEWIDTH 40", true },
        { LCDSADDR2, 0x20000000u, "LCDBASEL", false },
        { LCDCON1, FIRMWARE_LCDCON1 | 0x10u, "polarity", false },
        { LCDCON1, 0x01020, "CLKVAL 1", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.report);
        // New services and a new model for each case, so that a report can only come from the
        // setting under test.
        SdramServices fresh;
        LcdController model(fresh);
        // Fills the first row with level 15, so that a blank panel, which reads 0, can be told
        // from one that shows the buffer.
        fresh.poke(0x0c100000, std::vector<std::uint8_t>(160, 0xff));
        model.write(LCDCON1, 4, FIRMWARE_LCDCON1);
        model.write(LCDCON2, 4, FIRMWARE_LCDCON2);
        model.write(LCDSADDR1, 4, 0x10000000u | (0x0c100000u >> 1));
        model.write(LCDSADDR2, 4, 0x20000000u | (((0x0c100000u & 0x3fffff) >> 1) + 80 * 240));
        model.write(LCDSADDR3, 4, 80);
        // Replaces one register of a complete working set-up while video is still off. The next
        // write reads LCDCON1 back, so that enabling video keeps a value the case has put there.
        model.write(c.offset, 4, c.value);
        model.write(LCDCON1, 4, model.read(LCDCON1, 4) | 1);
        // Asks the model for the frame length, because some cases change the timing that FRAME
        // stands for.
        fresh.advance(model.frame_cycles());
        EXPECT_TRUE(fresh.reported(c.report))
            << (fresh.reports.empty() ? "nothing reported" : fresh.reports.front());
        EXPECT_EQ(model.panel()[0], c.blank ? 0 : 15);
    }
}

TEST_F(LcdModel, NarrowAccessesAndMissingMemoryAreReported)
{
    lcd.write(DP1_2, 1, 0x11);
    // The narrow write is reported but still takes effect: only the low byte of 0xa5a5 is
    // replaced.
    EXPECT_EQ(lcd.read(DP1_2, 4), 0xa511u);
    EXPECT_TRUE(services.reported("1-byte write of DP1_2"));
    configure(0x0d000000); // a bank beyond SDRAM
    video(true);
    services.advance(FRAME);
    EXPECT_TRUE(services.reported("not in memory"));
}

// The firmware's driver and the model together.
class LcdOnBoard : public ::testing::Test {
protected:
    // Must come first, since the two references below are bound to objects reached through it.
    test::Harness harness;
    board::Board& board = harness.board();
    const LcdController& lcd = board.lcd();

    void draw_sample()
    {
        harness.call("lcd_init");
        harness.call("lcd_clear");
        // Draws sixteen blocks of 20 pixels, one for each grey level, across the full width of row
        // 200: level c covers x from 20c to 20c + 19.
        for (std::uint32_t c = 0; c < 16; ++c) {
            for (std::uint32_t x = 0; x < 20; ++x)
                harness.call("lcd_putpixel", { c * 20 + x, 200, c });
        }
        harness.call("lcd_putchar_x2", { 40, 40, 15, 'K' });
        harness.call("lcd_puthex", { 100, 100, 10, 0xc0ffee });
        // The bottom right pixel, in the low half of the buffer's last byte, makes the comparison
        // depend on the very end of the frame.
        harness.call("lcd_putpixel", { 319, 239, 7 });
    }
    bool panel_matches_buffer()
    {
        // 320 * 240 pixels at two per byte are 38,400 bytes; byte i holds pixels 2i and 2i + 1,
        // the left one in its high half.
        std::vector<std::uint8_t> bytes = board.read_bytes(harness.symbol("lcd_buffer"), 38400);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (lcd.panel()[2 * i] != bytes[i] >> 4 || lcd.panel()[2 * i + 1] != (bytes[i] & 0xf))
                return false;
        }
        return true;
    }
    // Level 0 is white, the lightest; a blanked panel holds nothing else.
    static bool all_white(const LcdController::Frame& frame)
    {
        for (std::uint8_t level : frame) {
            if (level != 0)
                return false;
        }
        return true;
    }
    // Takes the same path as a scenario script: the command's parser turns the path token into a
    // step, and the step is then run on this board. Errors thrown on the way reach the caller.
    scenario::Outcome screenshot(const std::string& path)
    {
        scenario::Registry registry = scenario::all_commands();
        const scenario::Parser* parser = registry.find("screenshot");
        EXPECT_NE(parser, nullptr);
        // The prefix still means the namespace although the fixture has a member called board,
        // because a name before :: is never looked up as a variable.
        scenario::Runner runner(board, board::NEVER);
        return (*parser)({ scenario::Token { path, false } })(runner);
    }
};

TEST_F(LcdOnBoard, PanelShowsWhatTheDriverDrewOnlyWhileVideoIsOn)
{
    draw_sample();
    // 20 ms is longer than one frame, about 16.8 ms at 64 MHz, so a scan that was running would
    // have delivered a picture by now.
    harness.run_for_ms(20);
    EXPECT_TRUE(all_white(lcd.panel()));
    harness.call("lcd_on");
    harness.run_for_ms(20);
    EXPECT_TRUE(panel_matches_buffer());
    // Pixel (300, 200) is the first of the level 15 block, so the panel and the driver's own
    // read-back are compared at a known spot.
    EXPECT_EQ(lcd.panel()[200 * 320 + 15 * 20], harness.call("lcd_getpixel", { 300, 200 }));
    harness.call("lcd_off");
    // Checked without running the board any further after lcd_off, so the panel may not wait for
    // the end of a frame to go blank.
    EXPECT_TRUE(all_white(lcd.panel()));
    EXPECT_TRUE(board.reports().empty()) << board.reports().front();
}

TEST_F(LcdOnBoard, ScreenshotWritesThePanelAsGreysAndWhiteWhileOff)
{
    const std::string path = test::temp_file("screenshot.png");
    draw_sample();
    // Taken before lcd_on: the drawing is already in the buffer, but the picture must be white,
    // because it shows the panel and not the memory.
    ASSERT_EQ(screenshot(path).kind, scenario::Outcome::OK);
    int width = 0, height = 0;
    std::vector<std::uint8_t> greys;
    std::string error;
    ASSERT_TRUE(frontend::read_grey_png(path, width, height, greys, error)) << error;
    EXPECT_EQ(width, 320);
    EXPECT_EQ(height, 240);
    EXPECT_EQ(greys, std::vector<std::uint8_t>(320 * 240, 255));

    harness.call("lcd_on");
    harness.run_for_ms(20);
    ASSERT_EQ(screenshot(path).kind, scenario::Outcome::OK);
    ASSERT_TRUE(frontend::read_grey_png(path, width, height, greys, error)) << error;
    std::vector<std::uint8_t> bytes = board.read_bytes(harness.symbol("lcd_buffer"), 38400);
    for (std::size_t i = 0; i < greys.size(); ++i) {
        int level = (i % 2 == 0) ? bytes[i / 2] >> 4 : bytes[i / 2] & 0xf;
        // Spreads the 16 levels over the 8-bit range, inverted: level 0 gives 255, level 7 gives
        // 136 and level 15 gives 0.
        ASSERT_EQ(greys[i], 255 - 17 * level) << "pixel (" << i % 320 << ", " << i / 320 << ")";
    }
}

// A file the run cannot write is bad input (exit 2), like an unwritable serial log.
TEST_F(LcdOnBoard, ScreenshotToAnUnwritablePathIsAnInputErrorWithTheReason)
{
    // Caught by hand instead of with EXPECT_THROW because the message matters too: it must carry
    // the system's reason. The failure after the call is reached only if nothing was thrown.
    try {
        screenshot(test::scratch_dir() + "no-such-directory/shot.png");
        ADD_FAILURE() << "the screenshot was reported written";
    } catch (const scenario::InputError& e) {
        EXPECT_NE(std::string(e.what()).find("No such file or directory"), std::string::npos) << e.what();
    }
}

} // namespace
