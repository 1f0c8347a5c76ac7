// A snapshot taken with a device mid-activity and loaded into a fresh board runs on exactly
// as the board it was taken from: run A goes through a whole sale uninterrupted; run B
// stops at the cut and saves; run C loads B's state into a new board and plays the rest.
// C must end with A's time, instruction count, panel and whole state, and B's serial bytes
// and C's together must be A's.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/board.h"
#include "harness.h"

namespace {

using board::Board;
using board::Cycles;

// An input at a time, in seconds of virtual time.
struct Step {
    double at;
    std::function<void(Board&)> act;
};

void press_key(Board& b, int key, bool down)
{
    down ? b.keypad().press(key) : b.keypad().release(key);
}

void press_left(Board& b, bool down)
{
    using B = board::PushButtons::Button;
    down ? b.push_buttons().press(B::LEFT) : b.push_buttons().release(B::LEFT);
}

// The inputs of bench/sale.scn where they took effect: the default start, the menu, the
// first fruit page, KIWI, the goods on the scale; the ticket follows.
const std::vector<Step>& sale()
{
    static const std::vector<Step> steps = {
        { 0.485556, [](Board& b) { press_key(b, 1, true); } },
        { 0.535556, [](Board& b) { press_key(b, 1, false); } },
        { 1.040946, [](Board& b) { press_key(b, 0, true); } },
        { 1.090946, [](Board& b) { press_key(b, 0, false); } },
        { 5.090946, [](Board& b) { press_key(b, 0, true); } },
        { 5.140946, [](Board& b) { press_key(b, 0, false); } },
        { 6.169195, [](Board& b) { press_key(b, 1, true); } },
        { 6.219195, [](Board& b) { press_key(b, 1, false); } },
        { 6.746316, [](Board& b) { press_left(b, true); } },
        { 6.846316, [](Board& b) { press_left(b, false); } },
    };
    return steps;
}
constexpr double END_SECONDS = 13.9;

// Watchdog: enabled, prescaler 255, division 128, neither interrupt nor reset.
void start_watchdog(Board& b)
{
    b.bus().write(board::Watchdog::BASE + board::Watchdog::WTDAT, 4, 0xffff);
    b.bus().write(board::Watchdog::BASE + board::Watchdog::WTCON, 4, 0xff38);
}

std::uint32_t lcd_line_counter(Board& b)
{
    std::uint32_t lcdcon1 = 0;
    b.lcd().peek(0x00, 4, b.now(), lcdcon1);
    return lcdcon1 >> 22;
}

bool any_timer_running(Board& b)
{
    for (int n = 0; n < board::PwmTimers::TIMERS; ++n)
        if (b.timers().running(n))
            return true;
    return false;
}

struct Case {
    const char* name;
    double earliest; // the cut comes at the first moment after this that `mid_activity` holds
    std::function<bool(Board&)> mid_activity;
    std::vector<Step> extra; // inputs of this case besides the sale's
    double bounce_seconds = 0;
    board::CoreTiming timing = board::CoreTiming::FIXED;
    bool idle_skip = true;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class PlayedRun {
public:
    explicit PlayedRun(const Case& c)
    {
        board::BoardConfig config = test::default_config();
        config.timing = c.timing;
        config.idle_skip = c.idle_skip;
        board_ = std::make_unique<Board>(config);
        const Cycles bounce = board_->cycles_from_seconds(c.bounce_seconds);
        board_->keypad().set_bounce(bounce);
        board_->push_buttons().set_bounce(bounce);
        board_->uart0().add_sink([this](std::uint8_t byte, Cycles) { serial += static_cast<char>(byte); });
        steps_ = sale();
        steps_.insert(steps_.end(), c.extra.begin(), c.extra.end());
        std::stable_sort(
            steps_.begin(), steps_.end(), [](const Step& x, const Step& y) { return x.at < y.at; });
    }
    Board& board() { return *board_; }

    // Plays the inputs due before `until` that have not been played, then runs up to it.
    void play_until(Cycles until)
    {
        for (const Step& step : steps_) {
            const Cycles at = board_->cycles_from_seconds(step.at);
            if (at < board_->now() || at >= until)
                continue;
            board_->run_until(at);
            step.act(*board_);
        }
        board_->run_until(until);
    }
    std::vector<std::uint8_t> state() const
    {
        board::StateWriter out;
        board_->save_state(out);
        return out.take();
    }

    std::string serial;

private:
    std::unique_ptr<Board> board_;
    std::vector<Step> steps_;
};

// Each device's state, by name, and the push buttons'; the LCD controller's holds the
// write counters of the memory it fetched from, as the core's holds memory's, and those
// count stores: a loop that idle skipping let go by stores once where it stored at every
// pass, and a run from a snapshot skips other passes than the run it came from.
std::map<std::string, std::vector<std::uint8_t>> device_states(Board& b)
{
    std::map<std::string, std::vector<std::uint8_t>> states;
    for (const board::Device* device : b.devices()) {
        if (device == &b.lcd())
            continue;
        board::StateWriter out;
        device->save_state(out);
        states[device->name()] = out.take();
    }
    board::StateWriter buttons;
    b.push_buttons().save_state(buttons);
    states["push buttons"] = buttons.take();
    return states;
}

void expect_same_devices(Board& loaded, Board& uninterrupted)
{
    auto loaded_states = device_states(loaded);
    for (const auto& [name, state] : device_states(uninterrupted))
        EXPECT_TRUE(loaded_states[name] == state) << "the state of the " << name;
}

std::vector<std::uint32_t> lcd_registers(Board& b)
{
    std::vector<std::uint32_t> values;
    for (const board::Register& row : b.lcd().register_table()) {
        std::uint32_t value = 0;
        b.lcd().peek(row.offset, 4, b.now(), value);
        values.push_back(value);
    }
    return values;
}

const std::pair<std::uint32_t, std::size_t> MEMORY[] = {
    { Board::ROM_BASE, Board::ROM_SIZE },
    { Board::RAM_BASE, Board::RAM_SIZE },
    { Board::SRAM_BASE, Board::SRAM_SIZE },
};

class RoundTrip : public ::testing::TestWithParam<Case> { };

TEST_P(RoundTrip, RunsOnFromTheSnapshotAsTheUninterruptedRun)
{
    const Case& c = GetParam();
    PlayedRun a(c), b(c), from_snapshot(c);
    const Cycles end = a.board().cycles_from_seconds(END_SECONDS);
    a.play_until(end);

    b.play_until(b.board().cycles_from_seconds(c.earliest));
    b.board().run_until(end, [&] { return c.mid_activity(b.board()); });
    ASSERT_TRUE(c.mid_activity(b.board())) << "the activity never came before the end of the sale";
    const Cycles cut = b.board().now();
    const std::vector<std::uint8_t> snapshot = b.state();

    board::StateReader in(snapshot);
    from_snapshot.board().load_state(in);
    EXPECT_EQ(from_snapshot.board().now(), cut);
    from_snapshot.play_until(end);

    Board& loaded = from_snapshot.board();
    EXPECT_EQ(loaded.now(), a.board().now());
    EXPECT_EQ(loaded.instructions(), a.board().instructions());
    EXPECT_EQ(b.serial + from_snapshot.serial, a.serial);
    EXPECT_NE(a.serial.find("GRACIAS POR SU VISITA"), std::string::npos) << "the sale ends with its ticket";
    EXPECT_TRUE(loaded.lcd().panel() == a.board().lcd().panel()) << "the final screen";
    EXPECT_EQ(loaded.lcd().frames(), a.board().lcd().frames());
    EXPECT_EQ(loaded.lcd().fetches(), a.board().lcd().fetches());
    for (int n = 0; n <= 15; ++n)
        EXPECT_EQ(loaded.reg(n), a.board().reg(n)) << "r" << n;
    EXPECT_EQ(loaded.cpsr(), a.board().cpsr());
    EXPECT_EQ(loaded.scheduler().next_time(), a.board().scheduler().next_time());
    expect_same_devices(loaded, a.board());
    EXPECT_EQ(lcd_registers(loaded), lcd_registers(a.board()));
    for (const auto& [base, size] : MEMORY)
        EXPECT_TRUE(loaded.read_bytes(base, size) == a.board().read_bytes(base, size))
            << "memory at " << base;
}

const Case CASES[] = {
    { "SerialByteGoingOut", 0.0, [](Board& b) { return !b.uart0().transmitter_idle(); }, {} },
    { "SerialBytesComingIn", 0.3001, [](Board& b) { return b.uart0().incoming_pending() > 2; },
        { { 0.3, [](Board& b) { b.uart0().send_to_board("12\n34\n"); } } } },
    { "LcdMidFrame", 0.7, [](Board& b) { return lcd_line_counter(b) > 0 && lcd_line_counter(b) < 239; }, {} },
    { "RtcMidSecond", 1.5,
        [](Board& b) {
            const Cycles left = b.rtc().next_second() - b.now();
            return left > b.mclk_hz() / 4 && left < b.mclk_hz() * 3 / 4;
        },
        {} },
    { "KeyHeldAndBouncing", 0.4895, [](Board& b) { return b.keypad().is_down(1); }, {}, 0.010 },
    { "ButtonBouncing", 6.7493,
        [](Board& b) { return b.push_buttons().is_down(board::PushButtons::Button::LEFT); }, {}, 0.010 },
    { "TimerCountingWhileWeighing", 7.2, any_timer_running, {} },
    { "WatchdogCounting", 1.7, [](Board& b) { return b.watchdog().enabled(); }, { { 1.6, start_watchdog } } },
    { "TimedByCycleTypesMidSale", 6.9, any_timer_running, {}, 0, board::CoreTiming::ARM7TDMI },
    { "NoIdleSkippingMidSale", 6.9, any_timer_running, {}, 0, board::CoreTiming::FIXED, false },
};

INSTANTIATE_TEST_SUITE_P(DeviceMidActivity, RoundTrip, ::testing::ValuesIn(CASES),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// Cuts spread over the whole sale, wherever they fall (in a skipped loop, a compiled
// loop, an interrupt handler), all end as the uninterrupted run.
TEST(RoundTripAnywhere, EveryCutEndsAsTheUninterruptedRun)
{
    const Case plain { "Anywhere", 0, [](Board&) { return true; }, {} };
    PlayedRun a(plain);
    const Cycles end = a.board().cycles_from_seconds(END_SECONDS);
    a.play_until(end);
    for (double cut_seconds = 0.1; cut_seconds < END_SECONDS; cut_seconds += 0.4567) {
        SCOPED_TRACE("cut at " + std::to_string(cut_seconds) + " s");
        PlayedRun b(plain), from_snapshot(plain);
        b.play_until(b.board().cycles_from_seconds(cut_seconds));
        const std::vector<std::uint8_t> state = b.state();
        board::StateReader in(state);
        from_snapshot.board().load_state(in);
        from_snapshot.play_until(end);
        EXPECT_EQ(from_snapshot.board().instructions(), a.board().instructions());
        EXPECT_EQ(from_snapshot.board().now(), a.board().now());
        EXPECT_EQ(b.serial + from_snapshot.serial, a.serial);
        EXPECT_TRUE(from_snapshot.board().lcd().panel() == a.board().lcd().panel());
        expect_same_devices(from_snapshot.board(), a.board());
    }
}

} // namespace
