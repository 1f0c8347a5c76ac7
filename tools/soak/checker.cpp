/*
 * Judges a running board from its serial bytes, its button presses and periodic looks at its
 * screen. Bytes are joined into lines and lines into a ticket, which is compared with the
 * catalogue, the modelled load, the real-time clock and the product on display. Presses drive the
 * scale model, so the expected weight is known before the ticket arrives. Screen samples check the
 * displayed clock and look for goods that got no ticket. Each path reports through fault(), which
 * stamps the message with board time.
 */
#include "checker.h"

#include <cstdio>
#include <regex>

#include "board/devices/leds.h"
#include "catalogue.h"

namespace soak {

namespace {

constexpr int TICKET_LINES = 13;
const char* const FIXED_LINES[TICKET_LINES]
    = { "--------------------------------- ", "-----.........TICKET........----- ",
          "-----......CIF:4720561K.....----- ", "-----........TORV.SL........----- ", nullptr, "", nullptr,
          "", "", nullptr, "", "", "-----.GRACIAS POR SU VISITA.----- " };
constexpr const char* TRAP = "*** ERROR FATAL";
constexpr double SAMPLE_PERIOD_S = 1.0;
// From the latest of "goods on" and "weighing screen shown" to the ticket's first line:
// a one-second ramp, two readings 500 ms apart and three seconds of progress dots.
constexpr double TICKET_WITHIN_S = 10.0;
constexpr int CLOCK_UNREADABLE_LIMIT = 6;
constexpr double CLOCK_LAG_S = 2.0;

// Years count from the start of the century, and 2000 was a leap year, so the four-year rule holds
// for all two-digit years.
bool leap(int year)
{
    return year % 4 == 0;
}

int days_in(int month, int year)
{
    static const int DAYS[12] = { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31 };
    return month == 2 && leap(year) ? 29 : DAYS[month - 1];
}

// A decimal number without leading zeros, as the firmware prints it.
bool plain_number(const std::string& text)
{
    // Accepts "0", "7" and "12" but not "07" or "123". The two-digit limit also keeps the later
    // std::stoi calls from overflowing.
    return !text.empty() && text.size() <= 2 && (text.size() == 1 || text[0] != '0')
        && text.find_first_not_of("0123456789") == std::string::npos;
}

// Digits of a number drawn left-aligned in up to two cells ("9 " or "12").
int cells_number(const std::string& cells)
{
    // For "9 " the digits stop at the blank and the rest must be blank, giving 9. A leading blank
    // leaves no digits, so " 5" gives -1, as does any other unreadable cell.
    std::string digits = cells.substr(0, cells.find(' '));
    if (!plain_number(digits) || cells.find_first_not_of(' ', digits.size()) != std::string::npos)
        return -1;
    return std::stoi(digits);
}

} // namespace

// Year 0 is a leap year, so 1 March of year 0 at midnight is 31 + 29 = 60 days, or 5184000
// seconds.
long long calendar_seconds(int year, int month, int day, int hour, int minute, int second)
{
    long long days = 0;
    for (int y = 0; y < year; ++y)
        days += leap(y) ? 366 : 365;
    for (int m = 1; m < month; ++m)
        days += days_in(m, year);
    days += day - 1;
    return ((days * 24 + hour) * 60 + minute) * 60LL + second;
}

Checker::Checker(board::Board& board)
    : board_(board)
    , font_(scenario::firmware_font(board))
{
    board_.uart0().add_sink([this](std::uint8_t byte, board::Cycles) { on_byte(byte); });
    board_.add_input_listener([this](board::Cycles, const std::string& what) { on_input(what); });
    // Takes the first sample at once; each sample then schedules the next.
    sample_screen();
}

double Checker::seconds() const
{
    return board_.seconds_from_cycles(board_.now());
}

void Checker::fault(const std::string& what)
{
    char when[32];
    std::snprintf(when, sizeof when, "at %.3f s: ", seconds());
    faults_.push_back(when + what);
}

void Checker::on_byte(std::uint8_t byte)
{
    if (byte != '\n') {
        line_ += static_cast<char>(byte);
        // Looked for after each byte, since a trap message may never be followed by a line feed.
        // Clearing the line keeps the same message from being counted again at the next byte.
        if (line_.find(TRAP) != std::string::npos) {
            ++figures_.traps;
            fault("trap message on serial port 0: " + line_);
            line_.clear();
        }
        return;
    }
    on_line(line_);
    line_.clear();
}

void Checker::on_line(const std::string& line)
{
    // Outside a ticket, everything except the opening rule is ignored. Once inside, the next
    // twelve lines belong to the ticket whatever they hold, so a damaged line is reported and does
    // not silently drop the ticket.
    if (ticket_.empty() && line != FIXED_LINES[0])
        return;
    if (ticket_.empty())
        last_ticket_start_ = seconds();
    ticket_.push_back(line);
    if (ticket_.size() == 5) {
        // The firmware reads the clock just before it sends the ticket.
        board::RealTimeClock::Calendar c = board_.rtc().calendar();
        date_line_clock_ = calendar_seconds(c.year, c.mon, c.mday, c.hour, c.min, c.sec);
        char text[48];
        std::snprintf(text, sizeof text, "%d/%d/%d %d:%d:%d", c.mday, c.mon, c.year, c.hour, c.min, c.sec);
        date_line_rtc_ = text;
    }
    if (ticket_.size() == TICKET_LINES) {
        check_ticket(ticket_);
        ticket_.clear();
    }
}

void Checker::check_ticket(const std::vector<std::string>& lines)
{
    ++figures_.tickets;
    std::string why = check_ticket_lines(lines);
    if (why.empty())
        return;
    ++figures_.malformed_tickets;
    std::string text;
    for (const std::string& line : lines)
        text += "\n    | " + line;
    fault("malformed ticket: " + why + text);
}

// Returns the first reason for rejection, or an empty string for a good ticket. The product line
// must pass before the total is computed, as it supplies the price.
std::string Checker::check_ticket_lines(const std::vector<std::string>& lines)
{
    for (int i = 0; i < TICKET_LINES; ++i) {
        if (FIXED_LINES[i] != nullptr && lines[i] != FIXED_LINES[i])
            return "line " + std::to_string(i + 1) + " is not \"" + FIXED_LINES[i] + "\"";
    }
    std::string why = check_date_line(lines[4]);
    if (!why.empty())
        return why;
    std::uint16_t price = 0;
    why = check_product_line(lines[6], price);
    if (!why.empty())
        return why;
    // Both factors are Q10, so the product is shifted right by 10 to be Q10 again. Price 972 with
    // a reading of 2048 (2 kg) gives 1944, printed as 1.898. The largest reading, 4095, at the
    // highest price, 4761, gives 19039, which fits 16 bits.
    auto total = static_cast<std::uint16_t>((static_cast<std::int32_t>(price) * scale_.settled()) >> 10);
    std::string expected = "TOTAL.............. " + fix_text(total) + " $";
    if (lines[9] != expected)
        return "line 10 should read \"" + expected + "\"";
    return {};
}

std::string Checker::check_date_line(const std::string& line)
{
    static const std::regex DATE(R"(^(\d+)/(\d+)/(\d+) {11}(\d+):(\d+):(\d+)$)");
    std::smatch m;
    if (!std::regex_match(line, m, DATE))
        return "line 5 is not \"D/M/Y\", eleven blanks, \"H:M:S\"";
    for (int i = 1; i <= 6; ++i) {
        if (!plain_number(m[i]))
            return "line 5 has a number with a leading zero or out of range";
    }
    int day = std::stoi(m[1]), month = std::stoi(m[2]), year = std::stoi(m[3]);
    int hour = std::stoi(m[4]), minute = std::stoi(m[5]), second = std::stoi(m[6]);
    // The month is tested first because days_in() uses it as an array index.
    if (month < 1 || month > 12 || day < 1 || day > days_in(month, year) || hour > 23 || minute > 59
        || second > 59)
        return "line 5 is not a date and time that exists";
    // The printed time may trail the captured clock by up to two seconds, as it was read before
    // sending, but may never be ahead of it.
    long long shown = calendar_seconds(year, month, day, hour, minute, second);
    if (shown > date_line_clock_ || shown < date_line_clock_ - static_cast<long long>(CLOCK_LAG_S))
        return "line 5 is not the clock's time (the clock read " + date_line_rtc_ + ")";
    return {};
}

std::string Checker::check_product_line(const std::string& line, std::uint16_t& price)
{
    static const std::regex PRODUCT(R"(^(.+): Peso:(\d+\.\d\d\d)kg X (\d+\.\d\d\d) \$$)");
    std::smatch m;
    if (!std::regex_match(line, m, PRODUCT))
        return "line 7 is not \"NAME: Peso:W.WWWkg X P.PPP $\"";
    auto product = product_named(m[1]);
    if (!product)
        return "line 7 names no product of the catalogue";
    // Set before the price text is compared, so the caller's total uses the catalogue's price, not
    // the printed one.
    price = product->price;
    if (m[3] != fix_text(price))
        return "line 7's price is not the catalogue's " + fix_text(price);
    if (m[2] != fix_text(scale_.settled()))
        return "line 7's weight is not the load on the scale, " + fix_text(scale_.settled());
    const scenario::ScreenLevels& levels = scenario::panel(board_);
    // Reads as many characters as the printed name has, at the place where the product is shown.
    std::string shown = scenario::ScreenReader(levels, font_).read(50, 7, 2, m[1].length());
    if (shown != m[1])
        return "line 7's product is not the one on the screen (\"" + shown + "\")";
    return {};
}

void Checker::on_input(const std::string& description)
{
    // Inputs are described as the script lines that replay them: a button goes down with
    // "press left" or "press right".
    if (description != "press left" && description != "press right")
        return;
    double now = seconds();
    // Presses 0.9 to 1.1 s after the last accepted one are too close to call. The model is left
    // unchanged and a fault is recorded, since a wrong guess would invert every later load.
    if (scale_.ambiguous(now)) {
        fault("two button presses about a second apart: the soak cannot tell whether the second counts");
        return;
    }
    if (!scale_.press(now))
        return;
    last_press_ = now;
    // The handler runs as soon as the press is seen, or once the keypad's handler (which
    // waits out the key-up debounce) has returned.
    bool lit_expected = scale_.put_on();
    // The checker's events are the host's, on the board's clock: no snapshot holds them.
    board_.scheduler().at(board_.now() + board_.cycles_from_seconds(0.3), [this, lit_expected] {
        board::Leds leds(board_.ports());
        if (leds.lit(0) != lit_expected || leds.lit(1) != lit_expected)
            fault(std::string("the LEDs should be ") + (lit_expected ? "lit" : "dark") + " after the press");
    });
}

void Checker::sample_screen()
{
    const scenario::ScreenLevels& levels = scenario::panel(board_);
    scenario::ScreenReader reader(levels, font_);
    if (board_.lcd().panel_version() > 0) {
        check_clock(reader);
        check_weighing(reader);
    }
    // Halfway between two clock ticks, when the clock line is not being redrawn.
    board::Cycles next = board_.now() + board_.cycles_from_seconds(SAMPLE_PERIOD_S);
    board::Cycles tick = board_.rtc().next_tick();
    // With a tick pending, the sample falls half a second after it. With the clock stopped there
    // is no tick to follow, so samples simply come one second apart.
    if (tick != board::NEVER)
        next = tick + board_.cycles_from_seconds(SAMPLE_PERIOD_S / 2);
    // The host's event, as above.
    board_.scheduler().at(next, [this] { sample_screen(); });
}

// The clock line at the top right: hour at x 220, minute at 250, second at 280.
void Checker::check_clock(const scenario::ScreenReader& reader)
{
    board::RealTimeClock::Calendar c = board_.rtc().calendar();
    long long clock = calendar_seconds(c.year, c.mon, c.mday, c.hour, c.min, c.sec);
    // Between samples the clock may advance by up to two seconds; a step back or a larger jump
    // means it was set. The first sample has no predecessor and is never taken as a change.
    bool clock_was_set = previous_clock_ >= 0 && (clock < previous_clock_ || clock > previous_clock_ + 2);
    previous_clock_ = clock;

    int hour = cells_number(reader.read(220, 7, 1, 2));
    int minute = cells_number(reader.read(250, 7, 1, 2));
    int second = cells_number(reader.read(280, 7, 1, 2));
    bool separators = reader.read(238, 7, 1, 1) == ":" && reader.read(268, 7, 1, 1) == ":";
    if (hour < 0 || minute < 0 || second < 0 || !separators) {
        // Cleared or being repainted; the next tick draws it again.
        if (++unreadable_clock_ == CLOCK_UNREADABLE_LIMIT)
            fault(
                "the clock has not been on the screen for " + std::to_string(CLOCK_UNREADABLE_LIMIT) + " s");
        return;
    }
    unreadable_clock_ = 0;
    if (clock_was_set)
        return; // the operator set it: the screen shows the new time from the next tick on
    ++figures_.clock_checks;
    long long day = c.hour * 3600 + c.min * 60 + c.sec;
    long long shown = hour * 3600 + minute * 60 + second;
    // Adding a day before the remainder handles midnight: 23:59:59 shown at 0:00:01 is a lag of 2
    // s. A display one second ahead becomes 86399 and fails.
    long long lag = (day - shown + 86400) % 86400;
    if (hour > 23 || minute > 59 || second > 59 || lag > static_cast<long long>(CLOCK_LAG_S)) {
        char text[96];
        std::snprintf(text, sizeof text, "the screen's clock shows %d:%d:%d while the clock is at %d:%d:%d",
            hour, minute, second, c.hour, c.min, c.sec);
        fault(text);
    }
}

// Goods on the scale while the weighing screen is shown always end in a ticket.
void Checker::check_weighing(const scenario::ScreenReader& reader)
{
    double now = seconds();
    if (!reader.mismatch(30, 120, 2, "PESO:").empty()) {
        // Leaving the weighing screen cancels the wait for a ticket; coming back starts a new one.
        weighing_since_ = -1;
        return;
    }
    if (weighing_since_ < 0)
        weighing_since_ = now;
    // Raw loads below 16 also settle at zero, so no ticket is expected for them.
    if (scale_.settled() == 0)
        return;
    // The wait starts at the later of the two events, since a ticket needs both goods and screen.
    // This value also identifies the wait, so one hang is reported once, until a new press or a
    // return to the screen changes it.
    double since = std::max(weighing_since_, last_press_);
    if (last_ticket_start_ >= since || now - since <= TICKET_WITHIN_S || obligation_reported_ == since)
        return;
    obligation_reported_ = since;
    ++figures_.hangs;
    char text[128];
    std::snprintf(text, sizeof text,
        "goods of %s kg on the scale since %.3f s and no ticket: the weighing hangs",
        fix_text(scale_.settled()).c_str(), since);
    fault(text);
}

void Checker::finish()
{
    figures_.virtual_seconds = seconds();
    // A ticket cut short never reached check_ticket(), so it is counted here as both checked and
    // malformed.
    if (!ticket_.empty()) {
        ++figures_.tickets;
        ++figures_.malformed_tickets;
        fault("the run ended inside a ticket of " + std::to_string(ticket_.size()) + " lines");
    }
    for (const std::string& report : board_.reports()) {
        if (report.find("the core stopped") != std::string::npos)
            fault("board: " + report);
    }
}

} // namespace soak
