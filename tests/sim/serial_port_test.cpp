// Serial port 0 as an engineer reaches it: a terminal program on the pty, a TCP client,
// and scenario commands typed on standard input while the board runs in real time.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include "files.h"
#include "loopback_socket.h"
#include "process.h"

namespace {

using namespace std::chrono_literals;
using test::Process;

const std::string SIM = S3CEV40_SIM;

using test::read_file;

// What the sim said after `prefix` on its standard error, up to the end of that word.
std::string announced(Process& sim, const std::string& prefix)
{
    EXPECT_TRUE(sim.wait_err(prefix)) << sim.err();
    std::smatch match;
    std::string err = sim.err();
    if (!std::regex_search(err, match, std::regex(prefix + "([^ \n]+)")))
        return "";
    return match[1];
}

// Start-up with "2: Configurar": the time and then the date are asked for on the serial port.
const char* const START_CONFIGURE = "wait-text 10 110 \"2: Configurar \" x2 timeout 20s\n"
                                    "key 2 hold 50ms\n";

TEST(SerialPty, TerminalOnThePtySetsTheClockWithCrAndGetsTheTicketInUtf8)
{
    Process sim({ SIM, "--headless", "--serial", "pty", "--serial-charset", "utf8", "--script", "-" });
    std::string pty = announced(sim, "serial port 0 is on ");
    ASSERT_EQ(pty.rfind("/dev/", 0), 0u) << sim.err();
    Process terminal({ "socat", "STDIO", "FILE:" + pty + ",raw,echo=0" });
    sim.write(std::string(START_CONFIGURE)
        + "wait-text 20 200 \"Pulsa cualquier tecla para empezar\" timeout 60s\n"
          "key 0 hold 50ms\nwait 4s\nkey 0 hold 50ms\n"
          "wait-text 20 20 \"ELIJA PRODUCTO\" timeout 10s\nwait 500ms\nkey 1 hold 50ms\n"
          "wait-text 30 120 \"PESO:\" x2 timeout 10s\nbutton left\n"
          "wait-uart \"GRACIAS POR SU VISITA\" timeout 30s\n");

    ASSERT_TRUE(terminal.wait_out("Aplicaci\xc3\xb3n\thecha por Tolvane\n")) << terminal.out();
    // Enter as picocom and minicom send it: CR alone.
    const std::pair<const char*, const char*> dialogue[] = {
        { "  - Hora: ", "12\r" },
        { "  - Minuto: ", "34\r" },
        { "  - Segundo: ", "0\r" },
        { "  - Dia: ", "15\r" },
        { "  - Mes: ", "6\r" },
        { "  - A\xc3\xb1o (2 digitos): ", "24\r" },
    };
    for (const auto& [prompt, answer] : dialogue) {
        ASSERT_TRUE(terminal.wait_out(prompt)) << terminal.out() << sim.err();
        terminal.write(answer);
    }
    ASSERT_TRUE(terminal.wait_out("GRACIAS POR SU VISITA", 60s)) << terminal.out() << sim.err();
    sim.write("quit\n");
    EXPECT_TRUE(std::regex_search(terminal.out(), std::regex("\n15/6/24 +12:34:[0-9]+\n"))) << terminal.out();
    EXPECT_EQ(terminal.out().find('\xf3'), std::string::npos) << "an ISO-8859-1 byte reached the terminal";
    EXPECT_EQ(sim.wait_exit(), 0) << sim.err();
}

class TcpClient {
public:
    explicit TcpClient(int port)
        : fd_(test::connect_to_loopback(port))
    {
        timeval timeout { 0, 50000 };
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }
    ~TcpClient() { ::close(fd_); }
    bool connected() const { return fd_ >= 0; }
    void send(const std::string& text)
    {
        ASSERT_EQ(::send(fd_, text.data(), text.size(), 0), ssize_t(text.size()));
    }
    bool wait_for(const std::string& text, std::chrono::seconds timeout = 30s)
    {
        auto end = std::chrono::steady_clock::now() + timeout;
        while (received_.find(text) == std::string::npos && std::chrono::steady_clock::now() < end) {
            char buffer[512];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n > 0)
                received_.append(buffer, static_cast<std::size_t>(n));
        }
        return received_.find(text) != std::string::npos;
    }
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    std::string received_;
};

TEST(SerialTcp, ClientsTakeTurnsAndCrLfEndsEachLine)
{
    Process sim({ SIM, "--headless", "--serial", "tcp:0", "--serial-charset", "latin1", "--script", "-" });
    int port = std::atoi(announced(sim, "serial port 0 listens on 127.0.0.1:").c_str());
    ASSERT_GT(port, 0) << sim.err();
    auto first = std::make_unique<TcpClient>(port);
    ASSERT_TRUE(first->connected());
    // The new time on the screen, then the welcome screen with the new date.
    sim.write(std::string(START_CONFIGURE)
        + "wait-text 120 155 \"Cambiando hora\" timeout 60s\n"
          "expect-text 120 125 \"12\" x2 upto 150\nexpect-text 165 125 \"34\" x2 upto 195\n"
          "wait-text 20 200 \"Pulsa cualquier tecla para empezar\" timeout 60s\n"
          "expect-text 20 5 \"1\" x2\nexpect-text 65 5 \"6\" x2\nexpect-text 115 5 \"24\" x2\nquit\n");
    ASSERT_TRUE(first->wait_for("  - Hora: ")) << first->received() << sim.err();
    first->send("1"); // and leaves in the middle of the line
    first.reset();

    TcpClient second(port);
    ASSERT_TRUE(second.connected());
    second.send("2\r\n");
    const std::pair<const char*, const char*> dialogue[] = {
        { "  - Minuto: ", "34\r\n" },
        { "  - Segundo: ", "0\r\n" },
        { "  - Dia: ", "15\r\n" },
        { "  - Mes: ", "6\r\n" },
        { "  - A\xf1o (2 digitos): ", "24\r\n" },
    };
    for (const auto& [prompt, answer] : dialogue) {
        ASSERT_TRUE(second.wait_for(prompt)) << second.received() << sim.wait_exit(1s) << sim.err();
        second.send(answer);
    }
    EXPECT_EQ(sim.wait_exit(60s), 0) << sim.err();
    EXPECT_EQ(second.received().find("  - Hora: "), std::string::npos)
        << "the hour 12 was taken in one go: " << second.received();
}

// (seconds since the start, input line) of every input in a recording.
std::vector<std::pair<double, std::string>> recorded_inputs(const std::string& recording)
{
    std::vector<std::pair<double, std::string>> inputs;
    std::istringstream in(recording);
    std::string line;
    double at = 0;
    while (std::getline(in, line)) {
        if (line.rfind("wait ", 0) == 0)
            at += std::stod(line.substr(5));
        else if (!line.empty() && line[0] != '#')
            inputs.emplace_back(at, line);
    }
    return inputs;
}

bool wait_until(const std::function<bool()>& done, std::chrono::seconds timeout = 20s)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

TEST(TypedScript, EachLineRunsWhenItArrivesWhileTheBoardRunsOn)
{
    std::string recording = test::temp_file("typed.scn"), picture = test::temp_file("typed.png");
    Process sim({ SIM, "--headless", "--serial", "none", "--script", "-", "--record", recording });
    sim.write("key 1\n");
    ASSERT_TRUE(wait_until([&] { return read_file(recording).find("release 1\n") != std::string::npos; }))
        << sim.err();
    EXPECT_EQ(read_file(recording).find("press 2"), std::string::npos);
    std::this_thread::sleep_for(300ms);
    sim.write("screenshot " + picture + "\n# a comment\n\n");
    ASSERT_TRUE(wait_until([&] { return !read_file(picture).empty(); })) << sim.err();
    std::this_thread::sleep_for(300ms);
    sim.write("key 2\n");
    ASSERT_TRUE(wait_until([&] { return read_file(recording).find("release 2\n") != std::string::npos; }))
        << sim.err();
    sim.write("fly away\n");
    EXPECT_EQ(sim.wait_exit(), 2) << "a malformed piped line ends the run";
    EXPECT_NE(sim.err().find("-:6: unknown command 'fly'"), std::string::npos) << sim.err();

    auto inputs = recorded_inputs(read_file(recording));
    ASSERT_EQ(inputs.size(), 4u) << read_file(recording);
    EXPECT_EQ(inputs[1].second, "release 1");
    EXPECT_EQ(inputs[2].second, "press 2");
    EXPECT_GT(inputs[2].first, inputs[1].first) << "virtual time went on while no line was there";
}

TEST(TypedScript, CtrlCEndsTheRunAndTheRecordingGetsItsLastWait)
{
    std::string recording = test::temp_file("interrupted.scn");
    Process sim({ SIM, "--headless", "--serial", "none", "--script", "-", "--record", recording });
    sim.write("key 1\n");
    ASSERT_TRUE(wait_until([&] { return read_file(recording).find("release 1\n") != std::string::npos; }))
        << sim.err();
    std::this_thread::sleep_for(200ms);
    sim.signal(SIGINT);
    EXPECT_EQ(sim.wait_exit(), 0) << sim.err();
    std::string recorded = read_file(recording);
    EXPECT_EQ(recorded.substr(recorded.rfind("release 1\n")).find("\nwait "), 9u) << recorded;
    EXPECT_NE(sim.err().find("virtual "), std::string::npos) << "the run's summary line";
}

// With --script FILE the firmware's serial output shows on standard output when that is
// a terminal (here one made by script(1)), not when it is a pipe or with --quiet.
TEST(ScriptOutput, ShowsOnATerminalUnlessQuiet)
{
    std::string script = test::temp_file("banner.scn");
    std::ofstream(script) << "wait-uart \"Tolvane\\n\" timeout 5s\n";
    std::string run = SIM + " --headless --serial-charset utf8 --script " + script;
    Process terminal({ "script", "-qfec", run, "/dev/null" });
    EXPECT_EQ(terminal.wait_exit(), 0) << terminal.err();
    EXPECT_NE(terminal.out().find("Aplicaci\xc3\xb3n\thecha por Tolvane"), std::string::npos)
        << terminal.out();

    Process quiet({ "script", "-qfec", run + " --quiet", "/dev/null" });
    EXPECT_EQ(quiet.wait_exit(), 0) << quiet.err();
    EXPECT_EQ(quiet.out().find("Aplicaci"), std::string::npos) << quiet.out();
    Process pipe({ SIM, "--headless", "--script", script });
    EXPECT_EQ(pipe.wait_exit(), 0) << pipe.err();
    EXPECT_EQ(pipe.out(), "");
}

// A line that is malformed, fails, or asks for what the run cannot do is reported with its
// number; typed at a terminal (one made by script(1)) the next line is read, from a pipe
// the run ends. The image has no symbols, so that the screen check cannot read the panel.
TEST(TypedScript, ABadLineIsReportedWithItsNumberAndAtATerminalTheNextOneRead)
{
    struct Bad {
        std::string line, message;
    };
    const Bad bad[] = {
        { "screenshot /nonexistent/shot.png", "-:1: screenshot: /nonexistent/shot.png" },
        { "expect-text 0 0 \"A\"", "-:2: the firmware image has no symbol font" },
        { "fly away", "-:3: unknown command 'fly'" },
        { "expect-segs 5", "-:4: seven-segment display: expected 5" },
    };
    std::string picture = test::temp_file("after_errors.png");
    std::string run = SIM + " --headless --serial none --script - " + S3CEV40_STRIPPED_ELF;
    Process terminal({ "script", "-qfec", run, "/dev/null" });
    for (const Bad& b : bad) {
        terminal.write(b.line + "\n");
        EXPECT_TRUE(terminal.wait_out(b.message, 10s)) << terminal.out();
    }
    terminal.write("screenshot " + picture + "\n");
    EXPECT_TRUE(wait_until([&] { return !read_file(picture).empty(); }, 10s)) << terminal.out();
    terminal.write("quit\n");
    EXPECT_EQ(terminal.wait_exit(), 0) << terminal.out();

    Process pipe({ SIM, "--headless", "--serial", "none", "--script", "-" });
    pipe.write(bad[0].line + "\n");
    EXPECT_EQ(pipe.wait_exit(), 2) << "from a pipe it ends the run, as in a script file";
    EXPECT_NE(pipe.err().find(bad[0].message), std::string::npos) << pipe.err();
}

// --serial stdio at a terminal (one made by script(1)): the simulator echoes and edits the
// line, Enter sends it ended by a line feed, Ctrl-A keys tap keypad keys and list
// themselves, Ctrl-A Ctrl-A types a Ctrl-A, Ctrl-A q quits; the terminal's settings are
// the same after the run as before it.
TEST(SerialTerminal, CtrlAKeysTapKeysAndTheEditedLineReachesTheFirmware)
{
    const std::string recording = test::temp_file("terminal.scn"), before = test::temp_file("stty-before"),
                      after = test::temp_file("stty-after");
    const std::string run = "stty -g > " + before + "; " + SIM + " --headless --serial-charset utf8 --record "
        + recording + "; echo status $?; stty -g > " + after;
    Process terminal({ "script", "-qfec", "sh -c '" + run + "'", "/dev/null" });
    ASSERT_TRUE(terminal.wait_out("hecha por Tolvane")) << terminal.out() << terminal.err();
    terminal.write("\x01h");
    EXPECT_TRUE(terminal.wait_out("0-9 a-f  tap that keypad key")) << terminal.out();
    // Ctrl-A 2 ("2: Configurar") until the start screen, which takes keys once it is drawn,
    // asks for the time.
    bool asked = false;
    for (int tries = 0; tries < 20 && !asked; ++tries) {
        terminal.write("\x01"
                       "2");
        asked = terminal.wait_out("  - Hora: ", 1s);
    }
    ASSERT_TRUE(asked) << terminal.out() << read_file(recording);
    terminal.write("1x\x7f"
                   "2\r");
    ASSERT_TRUE(terminal.wait_out("  - Minuto: ")) << terminal.out();
    terminal.write("3\x01\x01\x15"
                   "34\r");
    ASSERT_TRUE(terminal.wait_out("  - Segundo: ")) << terminal.out();
    terminal.write("\x01q");
    EXPECT_TRUE(terminal.wait_out("status 0")) << terminal.out();
    EXPECT_EQ(terminal.wait_exit(), 0) << terminal.out();

    EXPECT_NE(terminal.out().find("1x\b \b2"), std::string::npos) << "the line's echo and its edit";
    EXPECT_NE(terminal.out().find("3^A\b \b\b \b\b \b34"), std::string::npos)
        << "Ctrl-A shown, Ctrl-U's erase";
    std::vector<std::string> typed;
    double pressed_at = -1;
    for (const auto& [at, line] : recorded_inputs(read_file(recording))) {
        if (line == "press 2")
            pressed_at = at;
        else if (line == "release 2")
            EXPECT_GE(at - pressed_at, 0.12) << "a Ctrl-A key is held for a tap's time";
        else
            typed.push_back(line);
    }
    EXPECT_GE(pressed_at, 0) << read_file(recording);
    EXPECT_EQ(typed, (std::vector<std::string> { "uart \"12\\n\"", "uart \"34\\n\"" }))
        << read_file(recording);
    EXPECT_FALSE(read_file(before).empty());
    EXPECT_EQ(read_file(after), read_file(before));
}

TEST(SerialTerminal, ATypedCtrlAReachesTheFirmwareAndANonTerminalIsLeftAlone)
{
    const std::string recording = test::temp_file("ctrl-a.scn");
    const std::string run = SIM + " --headless --serial-charset latin1 --max-time 3s --record " + recording;
    Process terminal({ "script", "-qfec", run, "/dev/null" });
    ASSERT_TRUE(terminal.wait_out("hecha por Tolvane")) << terminal.out();
    terminal.write("a\x01\x01"
                   "b\r\x01q");
    EXPECT_EQ(terminal.wait_exit(), 0) << terminal.out();
    EXPECT_NE(read_file(recording).find("uart \"a\\x01b\\n\""), std::string::npos) << read_file(recording);

    // From a pipe the bytes go as they come, Ctrl-A among them, and nothing is echoed.
    Process pipe({ SIM, "--headless", "--serial", "stdio", "--max-time", "1s", "--record", recording });
    pipe.write("a\x01q\n");
    pipe.close_input();
    EXPECT_EQ(pipe.wait_exit(), 0) << pipe.err();
    EXPECT_NE(read_file(recording).find("uart \"a\\x01q\\n\""), std::string::npos) << read_file(recording);
    EXPECT_EQ(pipe.out().find("a\x01q"), std::string::npos);
}

// A signal that ends the run (here SIGTERM from timeout(1)) puts the terminal back as well.
TEST(SerialTerminal, ASignalThatEndsTheRunPutsTheTerminalBack)
{
    const std::string script = test::temp_file("long.scn"), before = test::temp_file("stty-before"),
                      during = test::temp_file("stty-during"), after = test::temp_file("stty-after");
    std::ofstream(script) << "wait 120s\n";
    const std::string run = "stty -g > " + before + "; (sleep 2; stty -g > " + during
        + ") & timeout --foreground -s TERM 4 " + SIM + " --headless --realtime --serial stdio --script "
        + script + "; echo status $?; stty -g > " + after;
    Process terminal({ "script", "-qfec", "sh -c '" + run + "'", "/dev/null" });
    EXPECT_TRUE(terminal.wait_out("status 124", 30s)) << terminal.out();
    EXPECT_EQ(terminal.wait_exit(), 0) << terminal.out();
    EXPECT_FALSE(read_file(before).empty());
    EXPECT_NE(read_file(during), read_file(before)) << "raw mode while the run went on";
    EXPECT_EQ(read_file(after), read_file(before));
}

TEST(TypedScript, NeedsStandardInputForItself)
{
    Process sim({ SIM, "--headless", "--serial", "stdio", "--script", "-" });
    EXPECT_EQ(sim.wait_exit(), 2);
    EXPECT_NE(sim.err().find("--serial pty or tcp:PORT"), std::string::npos) << sim.err();
}

} // namespace
