// The soak's checker on the real image: tickets sent by the firmware's own serial
// routines, with the product drawn on the panel, are judged against the catalogue, the
// scale's load, the fixed-point total and the real-time clock.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "harness.h"
#include "tools/soak/checker.h"

namespace {

constexpr std::uint32_t TEXT = 0x0c090000; // free SDRAM below the image
constexpr std::uint32_t BLACK = 0xf;

std::string date_line(const board::RealTimeClock::Calendar& c)
{
    return std::to_string(c.mday) + "/" + std::to_string(c.mon) + "/" + std::to_string(c.year) + "           "
        + std::to_string(c.hour) + ":" + std::to_string(c.min) + ":" + std::to_string(c.sec);
}

struct Ticket {
    std::vector<std::string> lines;

    explicit Ticket(const std::string& date)
        : lines { "--------------------------------- ", "-----.........TICKET........----- ",
            "-----......CIF:4720561K.....----- ", "-----........TORV.SL........----- ", date, "",
            "KIWI: Peso:0.000kg X 1.949 $", "", "", "TOTAL.............. 0.000 $", "", "",
            "-----.GRACIAS POR SU VISITA.----- " }
    {
    }
    std::string text() const
    {
        std::string out;
        for (const std::string& line : lines)
            out += line + "\n";
        return out;
    }
};

// A board whose panel shows KIWI as the product screen does, with a checker attached for
// its whole life (the checker's listeners stay on the board).
class BoardShowingKiwi {
public:
    BoardShowingKiwi()
    {
        h.call("sys_init");
        h.call("lcd_init");
        h.call("lcd_clear");
        h.call("lcd_on");
        h.write_string(TEXT, "KIWI");
        h.call("lcd_puts_x2", { 50, 7, BLACK, TEXT });
        h.run_for_ms(100); // a few frames: the panel shows the name
    }

    // The firmware sends the text on serial port 0; the checker's faults afterwards.
    const soak::Checker& send(const std::string& text)
    {
        h.write_string(TEXT, text);
        h.call("uart0_puts", { TEXT });
        h.run_for_ms(100);
        checker.finish();
        return checker;
    }

    std::string now_date() { return date_line(h.board().rtc().calendar()); }

private:
    test::Harness h;
    soak::Checker checker { h.board() };
};

std::vector<std::string> faults_of_ticket(const std::function<void(Ticket&)>& change)
{
    BoardShowingKiwi board;
    Ticket ticket(board.now_date());
    change(ticket);
    const soak::Checker& checker = board.send(ticket.text());
    EXPECT_EQ(checker.figures().tickets, 1);
    return checker.faults();
}

TEST(SoakChecker, AcceptsATicketThatAgreesWithTheBoard)
{
    EXPECT_EQ(faults_of_ticket([](Ticket&) {}), std::vector<std::string> {});
}

TEST(SoakChecker, FindsEachKindOfMalformedTicket)
{
    struct Case {
        int line;
        std::string text;
        const char* fault;
    };
    const Case cases[] = {
        { 2, "-----.........TICKET.......----- ", "line 2 is not" },
        { 5, "1/1/13 0:0:0", "line 5 is not \"D/M/Y\"" },
        { 5, "31/2/13           0:0:0", "not a date and time that exists" },
        { 5, "1/1/99           23:59:59", "line 5 is not the clock's time" },
        { 7, "KIWIS: Peso:0.000kg X 1.949 $", "names no product" },
        { 7, "KIWI: Peso:0.000kg X 1.950 $", "price is not the catalogue's 1.949" },
        { 7, "KIWI: Peso:2.132kg X 1.949 $", "weight is not the load on the scale, 0.000" },
        { 7, "LIMONES: Peso:0.000kg X 0.949 $", "not the one on the screen" },
        { 10, "TOTAL.............. 0.001 $", "line 10 should read \"TOTAL.............. 0.000 $\"" },
    };
    for (const Case& c : cases) {
        std::vector<std::string> faults
            = faults_of_ticket([&](Ticket& t) { t.lines[static_cast<std::size_t>(c.line - 1)] = c.text; });
        ASSERT_EQ(faults.size(), 1u) << c.text;
        EXPECT_NE(faults[0].find(c.fault), std::string::npos) << faults[0];
    }
}

TEST(SoakChecker, FindsATrapMessageAndATicketCutShort)
{
    BoardShowingKiwi board;
    const soak::Checker& checker = board.send("--------------------------------- \n"
                                              "-----.........TICKET........----- \n"
                                              "\n\n*** ERROR FATAL: ejecutando isr_TIMER0_dummy");
    EXPECT_EQ(checker.figures().traps, 1);
    EXPECT_EQ(checker.figures().malformed_tickets, 1);
    ASSERT_EQ(checker.faults().size(), 2u);
    EXPECT_NE(checker.faults()[0].find("trap message"), std::string::npos) << checker.faults()[0];
    EXPECT_NE(checker.faults()[1].find("ended inside a ticket"), std::string::npos) << checker.faults()[1];
}

} // namespace
