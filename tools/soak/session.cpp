#include "session.h"

#include <cstdio>
#include <random>

#include "catalogue.h"
#include "scale_model.h"
#include "scenario/board_setup.h"
#include "scenario/scenario.h"

namespace soak {

namespace {

constexpr int FRUIT_KEYS[] = { 0x0, 0x1, 0x4, 0x5, 0x8, 0x9, 0xc, 0xd };
constexpr int VEGETABLE_KEYS[] = { 0x2, 0x3, 0x6, 0x7, 0xa, 0xb };
constexpr int SLOT_KEYS[] = { 0x0, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x9, 0xa };
constexpr int NEXT_PAGE_KEYS[] = { 0xb, 0xe, 0xf };
constexpr int BACK_KEYS[] = { 0x8, 0xc, 0xd };
// The buttons lock for a second after a press; the sessions keep presses further apart.
constexpr double BUTTON_GAP_S = 1.5;

struct Dialogue {
    const char* header; // what the firmware sends at the start of each attempt
    const char* prompts[3];
    bool date;
};
const Dialogue TIME_DIALOGUE
    = { "Introduzca nueva hora\n", { "  - Hora: ", "  - Minuto: ", "  - Segundo: " }, false };
const Dialogue DATE_DIALOGUE
    = { "\nIntroduzca nueva fecha\n", { "  - Dia: ", "  - Mes: ", "  - A\xf1o (2 digitos): " }, true };

std::string hex(int digit)
{
    return std::string(1, "0123456789abcdef"[digit]);
}

std::string script_text(const std::string& bytes)
{
    return scenario::escaped(bytes);
}

class Driver {
public:
    Driver(std::uint32_t seed, double virtual_seconds, board::CpuKind cpu)
        : board_(config_for(cpu))
        , runner_(board_, board::NEVER)
        , checker_(board_)
        , commands_(scenario::all_commands())
        , rng_(seed)
        , end_s_(virtual_seconds)
        , file_("soak-" + std::to_string(seed) + ".scn")
    {
    }

    SoakResult run()
    {
        start_up();
        while (!failed_ && now_s() < end_s_) {
            checker_.count_session();
            session();
        }
        checker_.finish();
        SoakResult result { checker_.figures(), checker_.faults(), script_ };
        result.faults.insert(result.faults.end(), script_faults_.begin(), script_faults_.end());
        return result;
    }

private:
    enum class Screen { MENU, FRUIT, VEGETABLES };
    static board::BoardConfig config_for(board::CpuKind cpu)
    {
        board::BoardConfig config = scenario::default_board_config();
        config.cpu = cpu;
        return config;
    }

    double now_s() const { return board_.seconds_from_cycles(board_.now()); }
    int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    template <std::size_t N> int one_of(const int (&keys)[N]) { return keys[pick(0, N - 1)]; }

    // Runs a piece of script at once; its lines are numbered as in the whole script.
    void emit(const std::string& piece)
    {
        if (failed_)
            return;
        std::vector<scenario::Line> lines = scenario::parse_script(commands_, piece, file_);
        for (scenario::Line& line : lines)
            line.number += lines_so_far_;
        for (char c : piece)
            lines_so_far_ += c == '\n';
        script_ += piece;
        if (runner_.run(lines, file_) != 0) {
            failed_ = true;
            script_faults_.push_back("a command of the script failed (message above): the run stops here");
        }
    }

    void wait_ms(int ms) { emit("wait " + std::to_string(ms) + "ms\n"); }
    // Holds of at least 100 ms: the keypad's handler needs the key down through two
    // key-down debounces (and a clock tick that may delay it), else it waits for another press.
    void key(int scancode, int hold_ms = 100)
    {
        emit("key " + hex(scancode) + " hold " + std::to_string(hold_ms) + "ms\n");
    }
    void button()
    {
        double since = now_s() - last_button_s_;
        if (since < BUTTON_GAP_S)
            wait_ms(static_cast<int>((BUTTON_GAP_S - since) * 1000) + 1);
        emit(std::string("button ") + (chance(0.5) ? "left" : "right") + "\n");
        last_button_s_ = now_s();
        scale_.press(last_button_s_);
        goods_on_ = scale_.loaded();
    }
    void uart(const std::string& bytes) { emit("uart \"" + script_text(bytes) + "\"\n"); }
    void wait_text(int x, int y, const std::string& text, const char* timeout, bool x2 = false)
    {
        emit("wait-text " + std::to_string(x) + " " + std::to_string(y) + " \"" + script_text(text) + "\""
            + (x2 ? " x2" : "") + " timeout " + timeout + "\n");
        // The text is up, but the pass that drew it may still drop a key pressed now.
        wait_ms(300);
    }

    void start_up()
    {
        wait_text(10, 110, "2: Configurar ", "5s", true);
        if (chance(0.3)) {
            key(0x2);
            dialogue(TIME_DIALOGUE);
            dialogue(DATE_DIALOGUE);
        } else {
            int k = pick(0, 14);
            key(k >= 2 ? k + 1 : k);
        }
        wait_text(20, 200, "Pulsa cualquier tecla para empezar", "10s");
        key(pick(0, 15));
        wait_ms(1500);
        screen_ = Screen::MENU;
    }

    void session()
    {
        int kind = pick(0, 99);
        if (kind < 55)
            sale();
        else if (kind < 70)
            goods_on_and_off();
        else if (kind < 85)
            configuration();
        else
            serial_noise();
    }

    void to_menu()
    {
        if (screen_ == Screen::MENU)
            return;
        key(one_of(BACK_KEYS));
        wait_ms(1500);
        screen_ = Screen::MENU;
    }

    void to_category(bool fruit)
    {
        if (screen_ != Screen::MENU && (screen_ == Screen::FRUIT) == fruit)
            return;
        to_menu();
        key(fruit ? one_of(FRUIT_KEYS) : one_of(VEGETABLE_KEYS));
        wait_text(20, 20, "ELIJA PRODUCTO", "3s");
        screen_ = fruit ? Screen::FRUIT : Screen::VEGETABLES;
        page_ = 0;
    }

    void next_page()
    {
        key(one_of(NEXT_PAGE_KEYS));
        wait_ms(1500);
        page_ ^= 1;
    }

    // A customer: a category, maybe the other page and an empty slot, a product, goods
    // on the scale (maybe already there), keys that the sale drops, and the ticket.
    void sale()
    {
        bool fruit = chance(0.5);
        to_category(fruit);
        int count = fruit ? FRUIT_COUNT : VEGETABLE_COUNT;
        if (chance(0.4))
            next_page();
        int on_page = page_ == 0 ? 10 : count - 10;
        if (on_page < 10 && chance(0.4)) {
            key(SLOT_KEYS[pick(on_page, 9)]);
            wait_text(20, 30, "ELIJA PRODUCTO", "3s"); // the box's last line, after the message
        }
        key(SLOT_KEYS[pick(0, on_page - 1)], pick(100, 250));
        wait_text(30, 80, "PRECIO:", "3s", true);
        bool put_on = !goods_on_;
        if (put_on) {
            wait_ms(pick(100, 3000));
            if (chance(0.3)) {
                key(pick(0, 15), pick(100, 200)); // dropped: the weighing is under way
                wait_ms(pick(100, 500));
            }
            button();
            if (scale_.settled() == 0) {
                button(); // a load that weighs 0 never settles: off and on again
                button();
            }
        }
        wait_ms(pick(300, 2000));
        if (chance(0.4))
            key(pick(0, 15), pick(100, 200)); // dropped too
        // The ticket three seconds after the weight settles, the page two seconds later.
        double until = last_button_s_ + 8.5;
        if (!put_on)
            until = now_s() + 6.0;
        if (until > now_s())
            wait_ms(static_cast<int>((until - now_s()) * 1000));
        wait_text(20, 20, "ELIJA PRODUCTO", "8s");
        page_ = 0;
        if (chance(0.6))
            button(); // the goods off again
    }

    void goods_on_and_off()
    {
        int presses = pick(1, 3);
        for (int i = 0; i < presses; ++i) {
            button();
            wait_ms(pick(200, 2500));
        }
    }

    void configuration()
    {
        to_menu();
        key(chance(0.5) ? 0xe : 0xf);
        wait_text(10, 190, "Para salir pulse cualquier otra tecla", "3s");
        int choice = pick(0, 5);
        if (choice == 1 || choice == 2) {
            key(choice);
            wait_ms(pick(500, 3500));
            if (chance(0.5))
                key(pick(0, 15), pick(100, 200)); // dropped while the list is shown
            wait_ms(pick(100, 500));
            wait_ms(4000);
        } else if (choice == 3) {
            key(3);
            dialogue(DATE_DIALOGUE);
        } else if (choice == 4) {
            key(4);
            dialogue(TIME_DIALOGUE);
        } else {
            static constexpr int LEAVE_KEYS[]
                = { 0x0, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb, 0xc, 0xd, 0xe, 0xf };
            key(one_of(LEAVE_KEYS));
        }
        wait_ms(1500);
        screen_ = Screen::MENU;
    }

    // Bytes the firmware does not read now: they wait in the receive FIFO (the rest
    // overruns it) for the next dialogue.
    void serial_noise()
    {
        std::string bytes;
        int length = pick(1, 40);
        for (int i = 0; i < length; ++i) {
            int byte = pick(0, 254);
            bytes += static_cast<char>(byte == '\n' ? 255 : byte);
        }
        if (chance(0.3))
            bytes
                += std::string(static_cast<std::size_t>(pick(1, 30)), '7') + "\n"; // a long line typed ahead
        uart(bytes);
        wait_ms(pick(100, 2000));
    }

    std::string valid_value(const Dialogue& d, int field)
    {
        if (!d.date) {
            const int highest[3] = { 23, 59, 59 };
            return std::to_string(pick(0, highest[field]));
        }
        return std::to_string(field == 2 ? pick(0, 99) : pick(1, 12));
    }

    // Each value in 1..12: the attempt is valid even if the firmware takes the values one
    // field late or early (stale lines waiting in the receive FIFO).
    std::string robust_value() { return std::to_string(pick(1, 12)); }

    std::string bad_value(const Dialogue& d, int field)
    {
        static const char* const TIME_BAD[3][4]
            = { { "24", "-1", "256", "99" }, { "60", "-5", "300", "x" }, { "60", "61", "-1", "4294967296" } };
        static const char* const DATE_BAD[3][4]
            = { { "0", "32", "-1", "257" }, { "13", "0", "-2", "268" }, { "100", "-1", "356", "abc" } };
        return (d.date ? DATE_BAD : TIME_BAD)[field][pick(0, 3)];
    }

    // Answers the prompts of one dialogue until the firmware stops asking again.
    void dialogue(const Dialogue& d)
    {
        constexpr int ATTEMPTS = 8;
        for (int attempt = 0; attempt < ATTEMPTS && !failed_; ++attempt) {
            bool good = attempt >= 2 || chance(0.5);
            int bad_field = pick(0, 2);
            std::string values[3];
            for (int i = 0; i < 3; ++i) {
                values[i] = attempt >= 2     ? robust_value()
                    : good || i != bad_field ? valid_value(d, i)
                                             : bad_value(d, i);
                if (chance(0.1))
                    values[i]
                        = std::string(static_cast<std::size_t>(pick(1, 12)), '0') + values[i]; // long line
            }
            if (!good && d.date && chance(0.5)) {
                values[0] = "30"; // 30 February, or 29 February of a year that is not a multiple of 4
                values[1] = "2";
                values[2] = std::to_string(pick(0, 24) * 4 + pick(1, 3));
            }
            if (chance(0.25)) {
                emit("wait-uart \"" + script_text(d.prompts[0]) + "\" timeout 10s\n");
                uart(values[0] + "\n" + values[1] + "\n" + values[2] + "\n"); // typed ahead
                emit("wait-uart \"" + script_text(d.prompts[2]) + "\" timeout 10s\n");
            } else {
                for (int i = 0; i < 3; ++i) {
                    emit("wait-uart \"" + script_text(d.prompts[i]) + "\" timeout 10s\n");
                    wait_ms(pick(0, 600));
                    uart(values[i] + "\n");
                }
            }
            wait_ms(1000);
            if (runner_.uart_output().find(d.header, runner_.uart_match_end) == std::string::npos) {
                wait_ms(3000); // "new time/date" shown for one second, then two more
                return;
            }
        }
        script_faults_.push_back(std::string("the ") + (d.date ? "date" : "time")
            + " dialogue still asks after " + std::to_string(ATTEMPTS) + " attempts");
        failed_ = true;
    }

    board::Board board_;
    scenario::Runner runner_;
    Checker checker_;
    scenario::Registry commands_;
    std::mt19937 rng_;
    double end_s_;
    std::string file_;
    std::string script_;
    int lines_so_far_ = 0;
    bool failed_ = false;
    std::vector<std::string> script_faults_;

    Screen screen_ = Screen::MENU;
    int page_ = 0;
    bool goods_on_ = false;
    ScaleModel scale_; // which loads the presses draw, to steer clear of a load of 0
    double last_button_s_ = -10;
};

} // namespace

SoakResult run_soak(std::uint32_t seed, double virtual_seconds, board::CpuKind cpu)
{
    return Driver(seed, virtual_seconds, cpu).run();
}

} // namespace soak
