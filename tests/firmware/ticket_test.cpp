// Weighing and the sales ticket on the virtual board: producto_pesado against the scale
// emulator (an empty scale, a ramp, goods already on), generar_ticket's total on the
// screen and its 13 lines on serial port 0, byte for byte, and the ticket's place among
// the progress dots of a whole sale.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "screen.h"

namespace {

using Button = board::PushButtons::Button;
using Calendar = board::RealTimeClock::Calendar;

constexpr int X2 = 2;

class SaleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        h.call("sys_init");
        h.call("timers_init");
        h.call("rtc_init");
        h.call("scale_init");
        h.run_for_ms(100); // the start-up banner goes out
        h.clear_uart_output();
    }

    void write_u8(const char* name, std::uint8_t value) { h.board().write_bytes(h.symbol(name), { value }); }
    void write_u16(const char* name, std::uint16_t value)
    {
        h.board().write_bytes(
            h.symbol(name), { static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8) });
    }
    std::uint16_t read_u16(const char* name)
    {
        auto bytes = h.board().read_bytes(h.symbol(name), 2);
        return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    }
    std::uint8_t read_u8(const char* name) { return h.board().read_bytes(h.symbol(name), 1)[0]; }

    double now_ms() { return h.board().seconds_from_cycles(h.board().now()) * 1000; }
    void at_ms(double ms, std::function<void()> fn)
    {
        h.board().scheduler().at(h.board().now() + h.ms(ms), std::move(fn));
    }

    // Calls the function and returns how long it ran, in virtual milliseconds.
    double timed_call(const char* function)
    {
        double start = now_ms();
        h.call(function);
        return now_ms() - start;
    }

    test::Harness h;
};

// ---------------------------------------------------------------------------------------
// Weighing

// The weight as producto_pesado draws it at (150, 120) in double size: the integer digit
// and the three decimals ("2132" for 2.132), '?' where a cell shows no glyph.
std::string shown_weight(const test::Screen& screen)
{
    return screen.read(150, 120, 1, X2) + screen.read(195, 120, 1, X2) + screen.read(215, 120, 1, X2)
        + screen.read(235, 120, 1, X2);
}

// "2132" as 2132; -1 when a cell showed no digit.
int thousandths(const std::string& shown)
{
    if (shown.empty() || shown.find_first_not_of("0123456789") != std::string::npos) {
        return -1;
    }
    return std::stoi(shown);
}

class Weighing : public SaleTest {
protected:
    void press_at(double ms)
    {
        at_ms(ms, [this] { h.board().push_buttons().press(Button::LEFT); });
        at_ms(ms + 50, [this] { h.board().push_buttons().release(Button::LEFT); });
    }

    // From now on, each new value of PESO is followed, 250 ms later (after its redraw and
    // before the next reading), by a look at the weight on the screen.
    void watch_shown_weight(std::vector<std::string>& shown)
    {
        poll_ = [this, &shown] {
            std::uint16_t peso = read_u16("PESO");
            if (peso != last_peso_) {
                last_peso_ = peso;
                at_ms(250, [this, &shown] { shown.push_back(shown_weight(test::Screen::frame_buffer(h))); });
            }
            if (read_u8("PESADO") == 0) {
                at_ms(10, poll_);
            }
        };
        at_ms(10, poll_);
    }

    std::function<void()> poll_;
    std::uint16_t last_peso_ = 0;
};

TEST_F(Weighing, EmptyScaleShowsZeroUntilGoodsGoOnThenTheWeightRisesAndSettles)
{
    std::string before_goods;
    bool weighed_before_goods = true;
    at_ms(2900, [&] {
        test::Screen screen = test::Screen::frame_buffer(h);
        before_goods = shown_weight(screen);
        EXPECT_TRUE(screen.shows(30, 120, "PESO:", X2));
        weighed_before_goods = read_u8("PESADO") != 0;
    });
    press_at(3000);
    std::vector<std::string> shown;
    watch_shown_weight(shown);

    double took = timed_call("producto_pesado");

    EXPECT_EQ(before_goods, "0000");
    EXPECT_FALSE(weighed_before_goods);
    // Two equal readings 500 ms apart, both after the ramp (which ends 1 s after the press).
    EXPECT_GE(took, 3000 + 1500);
    EXPECT_LE(took, 3000 + 2000 + 100);
    EXPECT_EQ(read_u16("PESO"), 2184);
    EXPECT_EQ(read_u8("PESADO"), 1);

    ASSERT_GE(shown.size(), 2u) << "at least one value on the way up, then the settled one";
    for (std::size_t i = 1; i < shown.size(); ++i) {
        EXPECT_LT(thousandths(shown[i - 1]), thousandths(shown[i])) << "the weight shown rises";
    }
    EXPECT_GT(thousandths(shown.front()), 0) << shown.front();
    EXPECT_LT(thousandths(shown.front()), 2132) << "a value taken during the ramp";

    test::Screen screen = test::Screen::frame_buffer(h);
    EXPECT_EQ(
        screen.read(150, 120, 1, X2) + screen.read(195, 120, 1, X2) + screen.read(215, 120, 1, X2), "213");
    EXPECT_TRUE(screen.shows(235, 120, "2", X2, 250)) << "the last decimal, left of \"KG\"";
    EXPECT_TRUE(screen.shows(250, 120, "KG", X2));
}

TEST_F(Weighing, GoodsAlreadyOnAreShownAtTheFirstReadingAndTakenAtTheSecond)
{
    h.board().push_buttons().press(Button::LEFT);
    h.run_for_ms(50);
    h.board().push_buttons().release(Button::LEFT);
    h.run_for_ms(1100);

    std::string first_reading;
    bool kg_after_first = true;
    at_ms(750, [&] {
        test::Screen screen = test::Screen::frame_buffer(h);
        first_reading = shown_weight(screen);
        kg_after_first = !screen.blank(250, 120, 281, 151);
    });
    double took = timed_call("producto_pesado");

    EXPECT_EQ(first_reading, "2132");
    EXPECT_FALSE(kg_after_first) << "one reading is not yet a settled weight";
    EXPECT_GE(took, 1000);
    EXPECT_LE(took, 1100);
    EXPECT_EQ(read_u16("PESO"), 2184);
    EXPECT_EQ(read_u8("PESADO"), 1);
    EXPECT_TRUE(test::Screen::frame_buffer(h).shows(250, 120, "KG", X2));
}

// ---------------------------------------------------------------------------------------
// The ticket

class Ticket : public SaleTest {
protected:
    // Sets the sale and the clock, runs generar_ticket and returns what went out on serial
    // port 0 (the transmitter drained).
    std::string ticket(bool fruit, std::uint8_t index, std::uint16_t weight, const Calendar& when)
    {
        write_u16("PESO", weight);
        write_u8("VERDURAS_o_FRUTAS", fruit ? 1 : 0);
        write_u8("indice_producto", index);
        h.board().rtc().set_calendar(when);
        h.clear_uart_output();
        h.call("generar_ticket");
        h.run_for_ms(20);
        return h.uart_output();
    }

    static std::vector<std::string> lines(const std::string& text)
    {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }

    // The total as drawn at (150, 160): integer part, the decimals, and "$" at (260, 160).
    ::testing::AssertionResult total_shown(const std::string& integer, const std::string& decimals)
    {
        test::Screen screen = test::Screen::frame_buffer(h);
        std::string drawn = screen.read(150, 160, integer.size(), X2) + "." + screen.read(195, 160, 1, X2)
            + screen.read(215, 160, 1, X2) + screen.read(235, 160, 1, X2) + screen.read(260, 160, 1, X2);
        if (drawn == integer + "." + decimals + "$") {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "the screen shows the total as " << drawn;
    }

    static constexpr Calendar JAN_1_13_AT_9_05_07 = { 7, 5, 9, 1, 2, 1, 13 };
};

TEST_F(Ticket, KiwiOnTheFirstLoadByteForByte)
{
    std::string sent = ticket(true, 1, 2184, JAN_1_13_AT_9_05_07);

    EXPECT_EQ(sent,
        "--------------------------------- \n"
        "-----.........TICKET........----- \n"
        "-----......CIF:4720561K.....----- \n"
        "-----........TORV.SL........----- \n"
        "1/1/13           9:5:7\n"
        "\n"
        "KIWI: Peso:2.132kg X 1.949 $\n"
        "\n"
        "\n"
        "TOTAL.............. 4.157 $\n"
        "\n"
        "\n"
        "-----.GRACIAS POR SU VISITA.----- \n");
    EXPECT_TRUE(total_shown("4", "157"));
}

TEST_F(Ticket, PricesFromTheChosenCategoryAndTruncatesTheTotal)
{
    struct Case {
        bool fruit;
        std::uint8_t index;
        std::uint16_t weight;
        const char* product_line;
        const char* total_line;
        const char* total_integer;
        const char* total_decimals;
    };
    const Case cases[] = {
        // Slot 1 of the vegetables costs 2560, not the 1996 of the fruit in that slot.
        { false, 1, 2184, "PIMIENTO: Peso:2.132kg X 2.500 $", "TOTAL.............. 5.332 $", "5", "332" },
        // 972 x 273 >> 10 = 259, printed 0.252: the fraction is dropped, never rounded.
        { true, 0, 273, "LIMONES: Peso:0.266kg X 0.949 $", "TOTAL.............. 0.252 $", "0", "252" },
        // 972 x 1092 >> 10 = 1036 (1036.55 before the shift), printed 1.011.
        { true, 0, 1092, "LIMONES: Peso:1.066kg X 0.949 $", "TOTAL.............. 1.011 $", "1", "011" },
        // The highest price with the heaviest load: 4761 x 4095 >> 10 = 19039.
        { true, 12, 4095, "AGUACATES: Peso:3.999kg X 4.649 $", "TOTAL.............. 18.592 $", "18", "592" },
        // The name's 0xD1 goes out as it is.
        { true, 4, 1024,
            "PI\xd1"
            "A: Peso:1.000kg X 1.250 $",
            "TOTAL.............. 1.250 $", "1", "250" },
        { false, 13, 1075, "PATATA: Peso:1.049kg X 1.750 $", "TOTAL.............. 1.836 $", "1", "836" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product_line);
        std::vector<std::string> sent = lines(ticket(c.fruit, c.index, c.weight, JAN_1_13_AT_9_05_07));
        ASSERT_EQ(sent.size(), 13u);
        EXPECT_EQ(sent[6], c.product_line);
        EXPECT_EQ(sent[9], c.total_line);
        EXPECT_TRUE(total_shown(c.total_integer, c.total_decimals));
    }
}

TEST_F(Ticket, DateLineHasElevenBlanksAndNumbersWithoutLeadingZeros)
{
    struct Case {
        Calendar when;
        const char* line;
    };
    const Case cases[] = {
        { { 58, 59, 23, 31, 4, 12, 99 }, "31/12/99           23:59:58" },
        { { 9, 0, 0, 5, 1, 3, 0 }, "5/3/0           0:0:9" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> sent = lines(ticket(true, 1, 2184, c.when));
        ASSERT_EQ(sent.size(), 13u);
        EXPECT_EQ(sent[4], c.line);
    }
}

// ---------------------------------------------------------------------------------------
// The ticket in a whole sale, on the image running from main

class WholeSale : public ::testing::Test {
protected:
    double now_ms() { return h.board().seconds_from_cycles(h.board().now()) * 1000; }

    bool shows(int x, int y, const std::string& text, int scale = 1)
    {
        return test::Screen::frame_buffer(h).shows(x, y, text, scale);
    }

    // Runs in 10 ms steps until `done` holds; false after `timeout_ms`.
    bool run_until(const std::function<bool()>& done, double timeout_ms)
    {
        for (double waited = 0; waited < timeout_ms; waited += 10) {
            if (done()) {
                return true;
            }
            h.run_for_ms(10);
        }
        return done();
    }
    bool run_until_shown(int x, int y, const std::string& text, int scale = 1)
    {
        return run_until([&] { return shows(x, y, text, scale); }, 10000);
    }

    // The pixels right of x 200 on the row of the progress dots (y 200 to 231).
    std::vector<std::uint8_t> dot_row()
    {
        test::Screen screen = test::Screen::frame_buffer(h);
        std::vector<std::uint8_t> pixels;
        for (int y = 200; y < 232; ++y) {
            for (int x = 200; x < scenario::SCREEN_WIDTH; ++x) {
                pixels.push_back(screen.pixel(x, y));
            }
        }
        return pixels;
    }

    void key(int scancode)
    {
        h.board().keypad().press(scancode);
        h.run_for_ms(50);
        h.board().keypad().release(scancode);
    }

    test::Harness h;
};

TEST_F(WholeSale, DotsComeOneSecondApartAndTheTicketGoesOutAfterTheThirdWait)
{
    ASSERT_TRUE(run_until_shown(10, 110, "2: Configurar ", X2));
    key(1);
    ASSERT_TRUE(run_until_shown(20, 200, "Pulsa cualquier tecla para empezar"));
    key(0);
    h.run_for_ms(4000); // the menu picture
    key(0);
    ASSERT_TRUE(run_until_shown(20, 20, "ELIJA PRODUCTO"));
    h.run_for_ms(500);
    key(1);
    ASSERT_TRUE(run_until_shown(30, 120, "PESO:", X2));
    h.board().push_buttons().press(Button::LEFT);
    h.run_for_ms(50);
    h.board().push_buttons().release(Button::LEFT);

    ASSERT_TRUE(run_until_shown(30, 160, "TOTAL:", X2));
    double total_label = now_ms();
    double ticket = -1;
    // When the row of dots right of x 200 changed. A dot takes several milliseconds to
    // draw: a change counts once the row has held still for a step, so that a dot seen half
    // drawn is not taken for two.
    std::vector<double> dots;
    std::vector<std::uint8_t> row = dot_row(), last = row;
    double changed_at = 0;
    auto record = [&] {
        if (ticket < 0 && h.uart_output().find("---------------------------------") != std::string::npos) {
            ticket = now_ms();
        }
        std::vector<std::uint8_t> now = dot_row();
        if (now != last) {
            if (last == row)
                changed_at = now_ms();
        } else if (now != row) {
            dots.push_back(changed_at);
            row = now;
        }
        last = now;
        return dots.size() == 5;
    };
    ASSERT_TRUE(run_until(record, 8000)) << dots.size() << " dots seen";
    ASSERT_GE(ticket, 0);

    EXPECT_NEAR(dots[0] - total_label, 1000, 50);
    EXPECT_NEAR(dots[1] - dots[0], 1000, 50);
    EXPECT_NEAR(ticket - dots[1], 1000, 50) << "the ticket after the third wait";
    EXPECT_GE(dots[2], ticket) << "the third dot after the ticket";
    EXPECT_LT(dots[2] - ticket, 150);
    EXPECT_NEAR(dots[3] - dots[2], 1000, 50);
    EXPECT_NEAR(dots[4] - dots[3], 1000, 50);
    EXPECT_TRUE(shows(260, 160, "$", X2));

    ASSERT_TRUE(run_until_shown(20, 20, "ELIJA PRODUCTO"));
    EXPECT_LT(now_ms() - dots[4], 1000) << "the first page follows the last dot without a wait";
}

} // namespace
