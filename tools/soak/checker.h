// Judges a run of the scale from what the board shows and sends: every ticket on serial
// port 0 against the catalogue, the fixed-point arithmetic, the scale's loads and the
// real-time clock; the clock on the panel once a second; no trap message; no weighing
// that never ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board/board.h"
#include "scale_model.h"
#include "scenario/screen_reader.h"

namespace soak {

struct Figures {
    double virtual_seconds = 0;
    int sessions = 0;
    int tickets = 0; // tickets checked (well-formed or not)
    int malformed_tickets = 0;
    int clock_checks = 0;
    int traps = 0;
    int hangs = 0;
    std::uint64_t instructions = 0;
    std::uint64_t serial_digest = 14695981039346656037ull; // FNV-1a of every byte sent
};

class Checker {
public:
    // Listens to the board's serial port, inputs and clock from here on: the checker
    // must live as long as the board runs.
    explicit Checker(board::Board& board);

    // Checks what can only be judged at the end of the run.
    void finish();
    void count_session() { ++figures_.sessions; }
    const Figures& figures() const { return figures_; }
    const std::vector<std::string>& faults() const { return faults_; }

private:
    void on_byte(std::uint8_t byte);
    void on_line(const std::string& line);
    void on_input(const std::string& description);
    void check_ticket(const std::vector<std::string>& lines);
    std::string check_ticket_lines(const std::vector<std::string>& lines);
    std::string check_date_line(const std::string& line);
    std::string check_product_line(const std::string& line, std::uint16_t& price);
    void sample_screen();
    void check_clock(const scenario::ScreenReader& reader);
    void check_weighing(const scenario::ScreenReader& reader);
    void fault(const std::string& what);
    double seconds() const;

    board::Board& board_;
    scenario::Font font_;
    ScaleModel scale_;
    Figures figures_;
    std::vector<std::string> faults_;

    std::string line_;
    std::vector<std::string> ticket_; // lines of the ticket being received
    std::string date_line_rtc_; // the calendar when line 5 arrived, as "d/m/y h:m:s"
    long long date_line_clock_ = 0; // ... in seconds
    double last_ticket_start_ = -1;

    int unreadable_clock_ = 0;
    long long previous_clock_ = -1; // the clock at the last sample, in seconds
    double weighing_since_ = -1; // first sample that showed the weighing screen
    double obligation_reported_ = -1;
    double last_press_ = -1;
};

// Seconds since the start of the century of a plain calendar (two-digit year).
long long calendar_seconds(int year, int month, int day, int hour, int minute, int second);

} // namespace soak
