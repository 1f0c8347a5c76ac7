// The checkout application on the whole image: start-up and its two paths, the clock line,
// the key hand-over and every transition of the state machine, driven through the keypad
// and checked on what the firmware drew.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "screen.h"

namespace {

enum State : std::uint8_t { MENU = 0, CONFIGURACION = 1, FRUTAS = 2, VERDURAS = 3 };

// Where the loader puts the screen pictures.
constexpr std::uint32_t MENU_PICTURE = 0x0c210000;
constexpr std::uint32_t FRUTAS1 = 0x0c220000, FRUTAS2 = 0x0c230000;
constexpr std::uint32_t VERDURAS1 = 0x0c250000, VERDURAS2 = 0x0c260000;

// From a key's release until the keypad handler has handed it over: the release debounce
// (100 ms) and a margin.
constexpr double KEY_TAKEN_MS = 150;

const char* const FRUIT_NAMES[] = { "LIMONES", "KIWI", "PAPAYA", "MANZANAS",
    "PI\xd1"
    "A",
    "UVAS", "NARANJAS", "CEREZAS", "MANDARINA", "MELON", "PLATANOS", "PERAS", "AGUACATES" };
const char* const VEGETABLE_NAMES[] = { "CEBOLLAS", "PIMIENTO", "BERENJENA", "AJO", "YUCA", "LECHUGA",
    "ZANAHORIA", "CALABACIN", "PUERRO", "REPOLLO", "BRECOL", "TOMATE", "PEPINO", "PATATA" };
// Integer part and decimals as the product screen prints the stored prices.
const char* const FRUIT_PRICES[] = { "0949", "1949", "0949", "2500", "1250", "2949", "1549", "3949", "0750",
    "0549", "2599", "0649", "4649" };
const char* const VEGETABLE_PRICES[] = { "0949", "2500", "2599", "1949", "0949", "2949", "1549", "1250",
    "3949", "0750", "0549", "0649", "1500", "1750" };

// The picture at `address` as the firmware shows it: rows stored bottom-up from the offset
// in bytes 10..13, each palette index i shown as grey level 15 - i.
scenario::ScreenLevels picture(board::Board& board, std::uint32_t address)
{
    std::uint32_t offset = board.read_u32(address + 10);
    std::vector<std::uint8_t> bytes
        = board.read_bytes(address + offset, scenario::SCREEN_WIDTH * scenario::SCREEN_HEIGHT / 2);
    scenario::ScreenLevels levels {};
    for (int row = 0; row < scenario::SCREEN_HEIGHT; ++row) {
        int y = scenario::SCREEN_HEIGHT - 1 - row;
        for (int i = 0; i < scenario::SCREEN_WIDTH / 2; ++i) {
            std::uint8_t byte = bytes[static_cast<std::size_t>(row * scenario::SCREEN_WIDTH / 2 + i)];
            levels[static_cast<std::size_t>(y * scenario::SCREEN_WIDTH + 2 * i)] = 15 - (byte >> 4);
            levels[static_cast<std::size_t>(y * scenario::SCREEN_WIDTH + 2 * i + 1)] = 15 - (byte & 0xf);
        }
    }
    return levels;
}

bool in_clock_line(int x, int y)
{
    return x >= 215 && x <= 302 && y >= 7 && y <= 22;
}
bool in_box(int x, int y)
{
    return x >= 5 && x <= 204 && y >= 5 && y <= 54;
}

class App : public ::testing::Test {
protected:
    board::Board& board() { return harness.board(); }
    test::Screen screen() { return test::Screen::frame_buffer(harness); }
    double now_s() { return board().seconds_from_cycles(board().now()); }

    int global(const char* name) { return board().read_bytes(harness.symbol(name), 1)[0]; }
    void set_global(const char* name, std::uint8_t value)
    {
        board().write_bytes(harness.symbol(name), { value });
    }
    State state() { return static_cast<State>(global("STATE")); }
    // No key pending and the screen drawn.
    bool idle() { return global("PULSADO") == 0 && global("REFRESCAR") == 0; }

    void set_key(int scancode, bool down)
    {
        board().input("key", [this, scancode, down] {
            if (down) {
                board().keypad().press(scancode);
            } else {
                board().keypad().release(scancode);
            }
        });
    }
    // A whole press; returns once the keypad handler has taken it.
    void key(int scancode, double hold_ms = 100)
    {
        set_key(scancode, true);
        harness.run_for_ms(hold_ms);
        set_key(scancode, false);
        harness.run_for_ms(KEY_TAKEN_MS);
    }
    void button(double hold_ms = 100)
    {
        using Button = board::PushButtons::Button;
        board().input("button", [this] { board().push_buttons().press(Button::LEFT); });
        harness.run_for_ms(hold_ms);
        board().input("button", [this] { board().push_buttons().release(Button::LEFT); });
    }

    // Runs in 5 ms steps until `done` holds; false if it did not within `limit_ms`.
    bool run_until(const std::function<bool()>& done, double limit_ms = 3000)
    {
        for (double waited = 0; waited < limit_ms; waited += 5) {
            if (done())
                return true;
            harness.run_for_ms(5);
        }
        return done();
    }
    bool shows_soon(int x, int y, const std::string& text, int scale = 1, double limit_ms = 3000)
    {
        return run_until([&] { return bool(screen().shows(x, y, text, scale)); }, limit_ms);
    }
    bool uart_soon(const std::string& text, double limit_ms = 3000)
    {
        return run_until([&] { return harness.uart_output().find(text) != std::string::npos; }, limit_ms);
    }

    void boot_to_start_screen()
    {
        ASSERT_TRUE(shows_soon(10, 110, "2: Configurar ", 2)) << "no start screen";
    }
    void boot_to_welcome(int scancode = 1)
    {
        ASSERT_NO_FATAL_FAILURE(boot_to_start_screen());
        key(scancode);
        ASSERT_TRUE(shows_soon(20, 200, "Pulsa cualquier tecla para empezar")) << "no welcome screen";
    }
    bool menu_reached()
    {
        return run_until([&] { return global("SCANCODE") == 0xff && state() == MENU && idle(); });
    }
    void boot_to_menu()
    {
        ASSERT_NO_FATAL_FAILURE(boot_to_welcome());
        key(0);
        ASSERT_TRUE(menu_reached()) << "no menu after the welcome screen";
    }
    // From the menu into another state, its screen drawn.
    void enter(State target)
    {
        if (target == MENU)
            return;
        key(target == CONFIGURACION ? 14 : target == FRUTAS ? 0 : 2);
        ASSERT_TRUE(run_until([&] { return state() == target && idle(); })) << "state " << int(target);
    }

    // The picture at `address` is shown everywhere but the clock line (and the instruction
    // box's area, if `around_box`).
    ::testing::AssertionResult shows_picture(std::uint32_t address, bool around_box = false)
    {
        test::Screen shown = screen();
        scenario::ScreenLevels expected = picture(board(), address);
        int differences = 0, first_x = 0, first_y = 0;
        for (int y = 0; y < scenario::SCREEN_HEIGHT; ++y) {
            for (int x = 0; x < scenario::SCREEN_WIDTH; ++x) {
                if (in_clock_line(x, y) || (around_box && in_box(x, y)))
                    continue;
                if (shown.pixel(x, y) != expected[static_cast<std::size_t>(y * scenario::SCREEN_WIDTH + x)]
                    && differences++ == 0) {
                    first_x = x;
                    first_y = y;
                }
            }
        }
        if (differences == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << differences << " pixels differ from the picture at 0x" << std::hex << address << std::dec
            << ", the first at (" << first_x << ", " << first_y << ")";
    }
    // The box's four black bars, 5 pixels thick, over x 5..204 and y 5..54.
    ::testing::AssertionResult shows_box_frame()
    {
        test::Screen shown = screen();
        for (int y = 5; y <= 54; ++y) {
            for (int x = 5; x <= 204; ++x) {
                bool bar = x < 10 || x >= 200 || y < 10 || y >= 50;
                if (bar && shown.pixel(x, y) != 15) {
                    return ::testing::AssertionFailure()
                        << "the box's frame is not black at (" << x << ", " << y << ")";
                }
            }
        }
        return ::testing::AssertionSuccess();
    }
    static std::uint32_t page_picture(State category, int page)
    {
        if (category == FRUTAS)
            return page == 1 ? FRUTAS1 : FRUTAS2;
        return page == 1 ? VERDURAS1 : VERDURAS2;
    }
    // A product page: its picture with the instruction box over it.
    ::testing::AssertionResult shows_page(State category, int page)
    {
        for (auto result : { shows_picture(page_picture(category, page), true), shows_box_frame(),
                 screen().shows(20, 20, "ELIJA PRODUCTO") }) {
            if (!result)
                return result;
        }
        return ::testing::AssertionSuccess();
    }
    // The product screen of a catalogue entry: name, price per kilogram and "$".
    ::testing::AssertionResult shows_product(State category, int index)
    {
        const char* name = category == FRUTAS ? FRUIT_NAMES[index] : VEGETABLE_NAMES[index];
        const char* price = category == FRUTAS ? FRUIT_PRICES[index] : VEGETABLE_PRICES[index];
        test::Screen shown = screen();
        for (auto result : { shown.shows(50, 7, name, 2), shown.shows(30, 80, "PRECIO:", 2),
                 shown.shows(150, 80, std::string(1, price[0]), 2, 180), shown.shows(180, 80, ".", 2, 195),
                 shown.shows(195, 80, std::string(1, price[1]), 2),
                 shown.shows(215, 80, std::string(1, price[2]), 2),
                 shown.shows(235, 80, std::string(1, price[3]), 2), shown.shows(260, 80, "$", 2) }) {
            if (!result)
                return result;
        }
        return ::testing::AssertionSuccess();
    }

    test::Harness harness;
};

// The page checks below tell the pictures apart only if the loader placed five different
// ones.
TEST_F(App, ScreenPicturesAreLoadedAndDistinct)
{
    const std::uint32_t addresses[] = { MENU_PICTURE, FRUTAS1, FRUTAS2, VERDURAS1, VERDURAS2 };
    for (std::uint32_t a : addresses) {
        EXPECT_EQ(board().read_bytes(a, 2), (std::vector<std::uint8_t> { 'B', 'M' })) << std::hex << a;
        for (std::uint32_t b : addresses) {
            if (a < b) {
                EXPECT_NE(picture(board(), a), picture(board(), b)) << std::hex << a << " and " << b;
            }
        }
    }
}

// ---- Start-up ----

TEST_F(App, StartScreenOffersTheDefaultAndTheConfiguredStart)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_start_screen());
    test::Screen shown = screen();
    EXPECT_TRUE(shown.shows(20, 50, "INICIAR SISTEMA ", 2));
    EXPECT_TRUE(shown.shows(10, 80, "1: Por defecto ", 2));
    EXPECT_TRUE(shown.shows(10, 110, "2: Configurar ", 2));
}

// The welcome screen and its date. The date's groups overlap in double size: each counts
// up to the next one.
::testing::AssertionResult shows_welcome(
    const test::Screen& shown, const char* day, const char* month, const char* year)
{
    for (auto result :
        { shown.shows(20, 5, day, 2, 50), shown.shows(50, 5, "/", 2, 65), shown.shows(65, 5, month, 2, 100),
            shown.shows(100, 5, "/", 2, 115), shown.shows(115, 5, year, 2),
            shown.shows(80, 50, "BIENVENIDOS  ", 2), shown.shows(40, 100, "A SUPERMERCADOS", 2),
            shown.shows(130, 150, "TORV", 2), shown.shows(20, 200, "Pulsa cualquier tecla para empezar") }) {
        if (!result)
            return result;
    }
    return ::testing::AssertionSuccess();
}

class StartKey : public App, public ::testing::WithParamInterface<int> { };

TEST_P(StartKey, AnyKeyButTwoGoesStraightToTheWelcomeScreen)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_welcome(GetParam()));
    EXPECT_TRUE(shows_welcome(screen(), "1", "1", "13"));
    EXPECT_EQ(harness.uart_output().find("Introduzca"), std::string::npos) << "a dialogue ran";
    EXPECT_EQ(global("SCANCODE"), GetParam()) << "the start key is kept until the main loop";
}

INSTANTIATE_TEST_SUITE_P(Keys, StartKey, ::testing::Values(0, 1, 3, 15));

// Key 2: the time dialogue first, then the date; a refused entry is asked for again.
TEST_F(App, KeyTwoSetsTheTimeThenTheDateBeforeTheWelcomeScreen)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_start_screen());
    key(2);
    ASSERT_TRUE(uart_soon("Introduzca nueva hora\n  - Hora: "));
    EXPECT_TRUE(shows_soon(120, 25, "HORA ACTUAL"));
    EXPECT_EQ(harness.uart_output().find("fecha"), std::string::npos) << "the date came first";
    harness.send_uart("24\n0\n0\n");
    ASSERT_TRUE(run_until([&] {
        const std::string& out = harness.uart_output();
        return out.find("Introduzca nueva hora") != out.rfind("Introduzca nueva hora");
    })) << "a refused time is not asked for again";
    harness.send_uart("9\n5\n7\n");
    ASSERT_TRUE(uart_soon("\nIntroduzca nueva fecha\n  - Dia: ", 5000));
    EXPECT_TRUE(shows_soon(120, 20, "FECHA ACTUAL"));
    harness.send_uart("15\n6\n24\n");
    ASSERT_TRUE(shows_soon(20, 200, "Pulsa cualquier tecla para empezar", 1, 5000));
    EXPECT_TRUE(shows_welcome(screen(), "15", "6", "24"));
    board::RealTimeClock::Calendar now = board().rtc().calendar();
    EXPECT_EQ(now.hour, 9);
    EXPECT_EQ(now.min, 5);
    EXPECT_EQ(now.mday, 15);
    EXPECT_EQ(now.mon, 6);
    EXPECT_EQ(now.year, 24);
}

// Welcome screen: its key opens the menu with no key pending and the display dark.
TEST_F(App, WelcomeKeyOpensTheMenuWithNoKeyPending)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    EXPECT_EQ(global("SCANCODE"), 0xff);
    EXPECT_EQ(global("PULSADO"), 0);
    EXPECT_EQ(global("PAGINA"), 0);
    EXPECT_TRUE(board().segs().dark());
    EXPECT_TRUE(shows_picture(MENU_PICTURE));
}

// A start key still held when the welcome screen is up: its release is the key press the
// welcome screen waits for.
TEST_F(App, StartKeyReleasedOnTheWelcomeScreenOpensTheMenuAtOnce)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_start_screen());
    set_key(1, true);
    ASSERT_TRUE(shows_soon(20, 200, "Pulsa cualquier tecla para empezar"));
    set_key(1, false);
    EXPECT_TRUE(menu_reached());
}

// ---- The clock line ----

struct ClockReading {
    int hour = -1, min = -1, sec = -1;
    std::string problem; // empty when the line reads cleanly
};

// One field of one or two digits left-aligned in two cells, the rest blank.
int read_field(const test::Screen& shown, int x, std::string& problem)
{
    std::string cells = shown.read(x, 7, 2);
    if (cells.size() == 2 && cells[1] == ' ')
        cells.resize(1);
    for (char c : cells) {
        if (c < '0' || c > '9') {
            problem += "field at x " + std::to_string(x) + " reads \"" + shown.read(x, 7, 2) + "\"; ";
            return -1;
        }
    }
    return std::stoi(cells);
}

ClockReading read_clock(const test::Screen& shown)
{
    ClockReading r;
    r.hour = read_field(shown, 220, r.problem);
    r.min = read_field(shown, 250, r.problem);
    r.sec = read_field(shown, 280, r.problem);
    if (shown.read(238, 7, 1) != ":" || shown.read(268, 7, 1) != ":")
        r.problem += "colons missing; ";
    if (!shown.blank(215, 7, 219, 22) || !shown.blank(236, 7, 237, 22) || !shown.blank(296, 7, 302, 22)) {
        r.problem += "the blanks around the fields are not white; ";
    }
    return r;
}

// Redrawn once a second over the welcome screen, whose date is drawn once: from 57 seconds
// before a new hour (9:59:57 -> 10:0:0) or a new day (23:59:57 -> 0:0:0, the last day of
// the century) the readings count one second each, with nothing left of a longer previous
// field.
struct ClockCrossing {
    const char* name;
    board::RealTimeClock::Calendar start;
    int crossed_at; // second of the day that the readings must include
};

void PrintTo(const ClockCrossing& c, std::ostream* os)
{
    *os << c.name;
}

class ClockLine : public App, public ::testing::WithParamInterface<ClockCrossing> { };

TEST_P(ClockLine, IsRedrawnEverySecondAndLeavesNoStaleDigit)
{
    constexpr int DAY = 24 * 3600;
    ASSERT_NO_FATAL_FAILURE(boot_to_welcome());
    board().rtc().set_calendar(GetParam().start);
    std::vector<int> seconds_of_day;
    for (int i = 0; i < 5; ++i) {
        board().run_until(board().rtc().next_tick() + harness.ms(200));
        ClockReading r = read_clock(screen());
        ASSERT_EQ(r.problem, "") << "reading " << i;
        seconds_of_day.push_back(r.hour * 3600 + r.min * 60 + r.sec);
    }
    for (std::size_t i = 1; i < seconds_of_day.size(); ++i) {
        EXPECT_EQ(seconds_of_day[i], (seconds_of_day[i - 1] + 1) % DAY) << "reading " << i;
    }
    EXPECT_NE(
        std::find(seconds_of_day.begin(), seconds_of_day.end(), GetParam().crossed_at), seconds_of_day.end())
        << "the readings did not cross it";
    EXPECT_TRUE(shows_welcome(screen(), "1", "1", "13")) << "the welcome date is drawn once";
}

INSTANTIATE_TEST_SUITE_P(Crossings, ClockLine,
    ::testing::Values(ClockCrossing { "Hour", { 57, 59, 9, 20, 3, 5, 30 }, 10 * 3600 },
        ClockCrossing { "Midnight", { 57, 59, 23, 31, 6, 12, 99 }, 0 }),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The key hand-over ----

// While a price list is shown the first key is still pending: a second one is read and
// dropped, the display keeps the first, and the menu returns after five seconds.
TEST_F(App, SecondKeyBeforeTheFirstIsConsumedIsDropped)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    ASSERT_NO_FATAL_FAILURE(enter(CONFIGURACION));
    key(1);
    ASSERT_TRUE(shows_soon(185, 200, "9")) << "no fruit list"; // its last price digit
    double shown_at = now_s();
    ASSERT_EQ(board().segs().digit(), 1);
    key(2);
    EXPECT_EQ(board().segs().digit(), 1);
    EXPECT_EQ(global("SCANCODE"), 1);
    EXPECT_EQ(global("PULSADO"), 1);
    ASSERT_TRUE(run_until([&] { return state() == MENU; }, 6000));
    // Five seconds of timer 3, stretched by up to the dropped key's time in its handler
    // (press, release and debounce) when that handler spans the end of a second.
    EXPECT_GE(now_s() - shown_at, 4.95);
    EXPECT_LE(now_s() - shown_at, 5.3);
    ASSERT_TRUE(run_until([&] { return idle(); }));
    EXPECT_TRUE(shows_picture(MENU_PICTURE)) << "the dropped key 2 was acted on";
    EXPECT_EQ(board().segs().digit(), 1);
}

// A failed read changes nothing: the keypad handler returns at once, so the clock's tick
// goes on being served and the next key is read as usual.
class KeyReadFailure : public App {
protected:
    int ticks_taken_since(board::Cycles since)
    {
        constexpr std::uint32_t TICK_VECTOR = 0x34;
        int count = 0;
        for (const auto& [when, vector] : board().exceptions()) {
            count += when >= since && vector == TICK_VECTOR;
        }
        return count;
    }
    // The next key is a page key on a product page.
    void expect_clock_running_and_next_key_taken(int page_after)
    {
        board::Cycles since = board().now();
        harness.run_for_ms(2500);
        EXPECT_GE(ticks_taken_since(since), 2) << "the clock stopped";
        key(11);
        EXPECT_TRUE(run_until([&] { return global("PAGINA") == page_after && idle(); }))
            << "the next key was lost";
        EXPECT_EQ(board().segs().digit(), 11);
    }
};

// A tap shorter than the 30 ms debounce: the scan finds no key.
TEST_F(KeyReadFailure, ShortTapLeavesTheClockRunning)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    ASSERT_NO_FATAL_FAILURE(enter(FRUTAS));
    set_key(5, true);
    harness.run_for_ms(20);
    set_key(5, false);
    harness.run_for_ms(200);
    EXPECT_EQ(global("PULSADO"), 0);
    expect_clock_running_and_next_key_taken(1);
}

// With bouncing contacts, a key pressed during the previous key's release debounce loses
// its request; its bouncing release then starts a keypad interrupt that finds no key.
TEST_F(KeyReadFailure, BouncingReleaseOfAKeyWithoutARequestLeavesTheClockRunning)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    ASSERT_NO_FATAL_FAILURE(enter(FRUTAS));
    board().keypad().set_bounce(harness.ms(3));
    set_key(11, true); // the second page
    harness.run_for_ms(100);
    set_key(11, false);
    harness.run_for_ms(50); // inside the release debounce
    set_key(14, true);
    harness.run_for_ms(100);
    set_key(14, false);
    ASSERT_TRUE(run_until([&] { return global("PAGINA") == 1 && idle(); }));
    expect_clock_running_and_next_key_taken(2);
}

// ---- The transition table ----

enum class Effect {
    TO_FRUTAS,
    TO_VERDURAS,
    TO_CONFIGURACION,
    TO_MENU,
    FRUIT_LIST,
    VEGETABLE_LIST,
    DATE_DIALOGUE,
    TIME_DIALOGUE,
    PRODUCT,
    NEXT_PAGE,
};

struct Transition {
    State from;
    int key;
    Effect effect;
    int slot; // for PRODUCT
};

const char* state_name(State s)
{
    static const char* const names[] = { "menu", "configuracion", "frutas", "verduras" };
    return names[s];
}

void PrintTo(const Transition& t, std::ostream* os)
{
    *os << state_name(t.from) << ", key " << t.key;
}

// Every key in every state, as the checkout's table gives them.
std::vector<Transition> transition_table()
{
    using E = Effect;
    const E on_menu[16] = { E::TO_FRUTAS, E::TO_FRUTAS, E::TO_VERDURAS, E::TO_VERDURAS, E::TO_FRUTAS,
        E::TO_FRUTAS, E::TO_VERDURAS, E::TO_VERDURAS, E::TO_FRUTAS, E::TO_FRUTAS, E::TO_VERDURAS,
        E::TO_VERDURAS, E::TO_FRUTAS, E::TO_FRUTAS, E::TO_CONFIGURACION, E::TO_CONFIGURACION };
    const E on_config[16] = { E::TO_MENU, E::FRUIT_LIST, E::VEGETABLE_LIST, E::DATE_DIALOGUE,
        E::TIME_DIALOGUE, E::TO_MENU, E::TO_MENU, E::TO_MENU, E::TO_MENU, E::TO_MENU, E::TO_MENU, E::TO_MENU,
        E::TO_MENU, E::TO_MENU, E::TO_MENU, E::TO_MENU };
    // On a product page: a slot, or -1 for the page keys 11, 14, 15 and -2 for the menu keys 8, 12, 13.
    const int on_page[16] = { 0, 1, 2, 3, 4, 5, 6, 7, -2, 8, 9, -1, -2, -2, -1, -1 };
    std::vector<Transition> table;
    for (int key = 0; key < 16; ++key) {
        table.push_back({ MENU, key, on_menu[key], 0 });
        table.push_back({ CONFIGURACION, key, on_config[key], 0 });
        for (State category : { FRUTAS, VERDURAS }) {
            int slot = on_page[key];
            E effect = slot >= 0 ? E::PRODUCT : slot == -1 ? E::NEXT_PAGE : E::TO_MENU;
            table.push_back({ category, key, effect, slot });
        }
    }
    return table;
}

class Transitions : public App, public ::testing::WithParamInterface<Transition> {
protected:
    bool now_in(State target)
    {
        return run_until([&] { return state() == target && idle(); });
    }
    void expect_config_screen()
    {
        test::Screen shown = screen();
        EXPECT_TRUE(shown.shows(5, 20, "CONFIGURACION", 2));
        EXPECT_TRUE(shown.shows(10, 50, "1: Mostrar lista Frutas"));
        EXPECT_TRUE(shown.shows(10, 80, "2: Mostras lista verduras"));
        EXPECT_TRUE(shown.shows(10, 110, "3: Cambiar fecha"));
        EXPECT_TRUE(shown.shows(10, 140, "4: Cambiar hora"));
        EXPECT_TRUE(shown.shows(10, 190, "Para salir pulse cualquier otra tecla"));
        EXPECT_TRUE(shown.shows(220, 40, "1")); // the date under the clock line
        EXPECT_TRUE(shown.shows(280, 40, "13"));
    }
    void expect_back_on_menu(double limit_ms)
    {
        ASSERT_TRUE(run_until([&] { return state() == MENU && idle(); }, limit_ms))
            << "no way back to the menu";
        EXPECT_TRUE(shows_picture(MENU_PICTURE));
    }
};

TEST_P(Transitions, KeyDoesWhatTheTableSays)
{
    const Transition& t = GetParam();
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    ASSERT_NO_FATAL_FAILURE(enter(t.from));
    key(t.key);
    switch (t.effect) {
    case Effect::TO_FRUTAS:
    case Effect::TO_VERDURAS: {
        State category = t.effect == Effect::TO_FRUTAS ? FRUTAS : VERDURAS;
        ASSERT_TRUE(now_in(category));
        EXPECT_EQ(global("PAGINA"), 0);
        EXPECT_TRUE(shows_page(category, 1));
        break;
    }
    case Effect::TO_CONFIGURACION:
        ASSERT_TRUE(now_in(CONFIGURACION));
        expect_config_screen();
        break;
    case Effect::TO_MENU: expect_back_on_menu(3000); break;
    case Effect::FRUIT_LIST:
    case Effect::VEGETABLE_LIST: {
        bool fruit = t.effect == Effect::FRUIT_LIST;
        ASSERT_TRUE(shows_soon(100, 0, "PRECIO"));
        EXPECT_TRUE(screen().shows(20, 0, fruit ? "FRUTAS" : "VERDURAS"));
        EXPECT_EQ(state(), CONFIGURACION);
        expect_back_on_menu(6000);
        break;
    }
    case Effect::DATE_DIALOGUE:
        ASSERT_TRUE(uart_soon("Introduzca nueva fecha"));
        EXPECT_TRUE(shows_soon(120, 20, "FECHA ACTUAL"));
        harness.send_uart("1\n2\n14\n");
        expect_back_on_menu(5000);
        EXPECT_EQ(board().rtc().calendar().mon, 2);
        EXPECT_EQ(board().rtc().calendar().year, 14);
        break;
    case Effect::TIME_DIALOGUE:
        ASSERT_TRUE(uart_soon("Introduzca nueva hora"));
        EXPECT_TRUE(shows_soon(120, 25, "HORA ACTUAL"));
        harness.send_uart("10\n20\n30\n");
        expect_back_on_menu(5000);
        EXPECT_EQ(board().rtc().calendar().hour, 10);
        EXPECT_EQ(board().rtc().calendar().min, 20);
        break;
    case Effect::PRODUCT:
        ASSERT_TRUE(run_until([&] { return bool(shows_product(t.from, t.slot)); }))
            << shows_product(t.from, t.slot);
        EXPECT_EQ(state(), t.from);
        EXPECT_EQ(global("indice_producto"), t.slot);
        EXPECT_EQ(global("VERDURAS_o_FRUTAS"), t.from == FRUTAS ? 1 : 0);
        break;
    case Effect::NEXT_PAGE:
        ASSERT_TRUE(run_until([&] { return global("PAGINA") == 1 && idle() && shows_page(t.from, 2); }))
            << shows_page(t.from, 2);
        EXPECT_EQ(state(), t.from);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Transitions, ::testing::ValuesIn(transition_table()), [](const auto& info) {
    return std::string(state_name(info.param.from)) + "_key" + std::to_string(info.param.key);
});

// ---- Product pages ----

struct SecondPageKey {
    State category;
    int key;
    int product; // its index, or -1 where the page has no product
};

void PrintTo(const SecondPageKey& p, std::ostream* os)
{
    *os << state_name(p.category) << ", key " << p.key;
}

// Page 2 holds products 10 to 19: 13 fruits and 14 vegetables leave most slots empty.
std::vector<SecondPageKey> second_page_keys()
{
    const std::pair<int, int> key_and_slot[] = { { 0, 0 }, { 1, 1 }, { 2, 2 }, { 3, 3 }, { 4, 4 }, { 5, 5 },
        { 6, 6 }, { 7, 7 }, { 9, 8 }, { 10, 9 } };
    std::vector<SecondPageKey> keys;
    for (State category : { FRUTAS, VERDURAS }) {
        int count = category == FRUTAS ? 13 : 14;
        for (const auto& [key, slot] : key_and_slot) {
            keys.push_back({ category, key, 10 + slot < count ? 10 + slot : -1 });
        }
    }
    return keys;
}

class SecondPage : public App, public ::testing::WithParamInterface<SecondPageKey> { };

// An empty slot says so inside the box and changes nothing else; the next product key is
// handled as usual.
TEST_P(SecondPage, ProductKeyShowsTheProductOrSaysItIsNotValid)
{
    const SecondPageKey& p = GetParam();
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    ASSERT_NO_FATAL_FAILURE(enter(p.category));
    key(11);
    ASSERT_TRUE(
        run_until([&] { return global("PAGINA") == 1 && idle() && bool(shows_page(p.category, 2)); }));
    key(p.key);
    if (p.product >= 0) {
        EXPECT_TRUE(run_until([&] { return bool(shows_product(p.category, p.product)); }))
            << shows_product(p.category, p.product);
        return;
    }
    ASSERT_TRUE(run_until([&] { return idle(); }));
    test::Screen shown = screen();
    EXPECT_TRUE(shown.shows(20, 10, "PRODUCTO NO VALIDO"));
    EXPECT_TRUE(shown.shows(20, 30, "ELIJA PRODUCTO"));
    EXPECT_TRUE(shown.blank(15, 26, 150, 29)) << "the old instruction at y 20 is not wiped";
    EXPECT_TRUE(shows_picture(page_picture(p.category, 2), true));
    EXPECT_TRUE(shows_box_frame());
    EXPECT_EQ(state(), p.category);
    EXPECT_EQ(global("PAGINA"), 1);
    key(0);
    EXPECT_TRUE(run_until([&] { return bool(shows_product(p.category, 10)); }))
        << shows_product(p.category, 10);
}

INSTANTIATE_TEST_SUITE_P(Keys, SecondPage, ::testing::ValuesIn(second_page_keys()), [](const auto& info) {
    return std::string(state_name(info.param.category)) + "_key" + std::to_string(info.param.key);
});

// Each page key turns the page; the counter wraps past 255 and the pages still alternate;
// back on the menu and in again, the category starts on its first page.
TEST_F(App, PageKeysAlternateThePagesPast255)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    ASSERT_NO_FATAL_FAILURE(enter(VERDURAS));
    auto turn = [&](int key_code, int counter, int page) {
        key(key_code);
        EXPECT_TRUE(run_until([&] {
            return global("PAGINA") == counter && idle() && bool(shows_page(VERDURAS, page));
        })) << "key "
            << key_code << " to counter " << counter << ": " << shows_page(VERDURAS, page);
    };
    turn(11, 1, 2);
    turn(14, 2, 1);
    turn(15, 3, 2);
    set_global("PAGINA", 254);
    turn(11, 255, 2);
    turn(14, 0, 1);
    turn(15, 1, 2);
    key(8);
    ASSERT_TRUE(run_until([&] { return state() == MENU && idle(); }));
    key(3);
    EXPECT_TRUE(run_until([&] { return state() == VERDURAS && idle() && bool(shows_page(VERDURAS, 1)); }));
    EXPECT_EQ(global("PAGINA"), 0);
}

// Keys handed over at any moment of the page's idle passes are all acted on: a pass that
// finds no key must not consume one that arrives just after it looked.
TEST_F(App, NoKeyIsLostOnAProductPage)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    ASSERT_NO_FATAL_FAILURE(enter(FRUTAS));
    const int presses = 16;
    for (int i = 0; i < presses; ++i) {
        harness.run_for_cycles(211 * static_cast<board::Cycles>(i)); // another phase against the main loop
        key(11);
        ASSERT_TRUE(run_until([&] { return idle(); })) << "press " << i;
        ASSERT_EQ(global("PAGINA"), i + 1) << "press " << i << " was lost";
    }
    EXPECT_TRUE(shows_page(FRUTAS, 1));
}

// A key that arrives while the menu picture is drawn is dropped; one that arrives while a
// product page is drawn is acted on once the page is up.
TEST_F(App, KeyDuringDrawingIsDroppedOnTheMenuButTakenOnAPage)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    // Drawing a screen takes longer than a key's release debounce: when key() returns the
    // new screen is still being drawn.
    auto drawing = [&](State s) { return state() == s && global("REFRESCAR") == 1; };
    key(0);
    ASSERT_TRUE(drawing(FRUTAS));
    key(11);
    ASSERT_TRUE(drawing(FRUTAS)) << "the page was drawn before the key came";
    EXPECT_TRUE(run_until([&] { return global("PAGINA") == 1 && idle() && bool(shows_page(FRUTAS, 2)); }));

    key(8);
    ASSERT_TRUE(drawing(MENU));
    key(0);
    ASSERT_TRUE(drawing(MENU)) << "the menu was drawn before the key came";
    ASSERT_TRUE(run_until([&] { return idle(); }));
    harness.run_for_ms(500);
    EXPECT_EQ(state(), MENU);
    EXPECT_TRUE(shows_picture(MENU_PICTURE));
    EXPECT_EQ(board().segs().digit(), 0) << "the handler took the key before it was dropped";
}

// ---- A sale ----

// From the second page: the product, the weighing with keys dropped, "TOTAL:" and the
// ticket notice, one more progress dot each second with the ticket after the third, and
// then the first page again.
TEST_F(App, SaleEndsOnTheCategorysFirstPage)
{
    ASSERT_NO_FATAL_FAILURE(boot_to_menu());
    ASSERT_NO_FATAL_FAILURE(enter(FRUTAS));
    key(11);
    ASSERT_TRUE(run_until([&] { return global("PAGINA") == 1 && idle(); }));
    key(1);
    ASSERT_TRUE(run_until([&] { return bool(shows_product(FRUTAS, 11)); })) << shows_product(FRUTAS, 11);
    key(5); // dropped: the sale holds the key that chose the product
    EXPECT_EQ(board().segs().digit(), 1);
    harness.clear_uart_output();
    button();
    ASSERT_TRUE(shows_soon(30, 160, "TOTAL:", 2, 5000)) << "the weight never settled";
    ASSERT_TRUE(shows_soon(50, 200, "IMPRIMENDO TICKET"));
    double total_at = now_s(); // the first second starts now
    auto at = [&](double s) { harness.run_for_ms((total_at + s - now_s()) * 1000); };
    at(0.5);
    EXPECT_TRUE(screen().blank(200, 200, 279, 231)) << "a dot before the first second";
    at(1.5);
    EXPECT_TRUE(screen().shows(200, 200, ".", 2));
    at(2.5);
    EXPECT_TRUE(screen().shows(200, 200, "..", 2));
    EXPECT_EQ(harness.uart_output().find("TICKET"), std::string::npos)
        << "the ticket came before the third second";
    at(3.5);
    EXPECT_TRUE(screen().shows(200, 200, "...", 2));
    EXPECT_NE(harness.uart_output().find("PERAS: Peso:"), std::string::npos) << harness.uart_output();
    at(4.5);
    EXPECT_TRUE(screen().shows(200, 200, "....", 2));
    EXPECT_EQ(state(), FRUTAS);
    EXPECT_TRUE(run_until([&] { return idle() && bool(shows_page(FRUTAS, 1)); })) << shows_page(FRUTAS, 1);
    EXPECT_NEAR(now_s() - total_at, 5.0, 1.0);
    EXPECT_EQ(global("PAGINA"), 0);
    EXPECT_EQ(global("PESADO"), 0);
}

} // namespace
