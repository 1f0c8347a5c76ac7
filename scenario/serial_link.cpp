// The host end of serial port 0: bytes between the UART and an endpoint, converted
// between character sets, and the endpoint that --serial names.
#include "serial_link.h"

#include <cstdio>

#include "scenario.h"

namespace scenario {

SerialLink::SerialLink(
    board::Board& board, std::unique_ptr<frontend::SerialEndpoint> endpoint, frontend::Charset charset)
    : board_(board)
    , endpoint_(std::move(endpoint))
    , charset_(charset)
{
    // The sink captures `this`, so the link has to stay alive for as long as the UART may
    // transmit.
    board_.uart0().add_sink([this](std::uint8_t byte, board::Cycles) {
        std::string text(1, static_cast<char>(byte));
        // Each ISO-8859-1 byte is a whole character, so it converts alone with no state kept: E9
        // goes out as the two bytes C3 A9.
        endpoint_->write(charset_ == frontend::Charset::UTF8 ? frontend::utf8_from_latin1(text) : text);
    });
}

void SerialLink::poll()
{
    std::string received = endpoint_->read_available();
    if (received.empty())
        return;
    // A UTF-8 character may be split between two reads, so the decoder is a member and lives on
    // from one poll to the next. Input can therefore convert to no bytes yet, which the next check
    // lets pass.
    std::string bytes = charset_ == frontend::Charset::UTF8 ? decoder_.feed(received) : received;
    if (bytes.empty())
        return;
    send_uart(board_, bytes);
}

namespace {

int parse_port(const std::string& text)
{
    long long port = -1;
    try {
        port = parse_whole_number(text, 0, 65535, "PORT");
    } catch (const ParseError&) {
        // Turns the script's error type into the InputError that the other malformed option values
        // here throw, and names the option.
        throw InputError("--serial tcp:PORT needs a port number from 0 to 65535, not " + shown_word(text));
    }
    return static_cast<int>(port);
}

} // namespace

// The endpoint is opened before the link exists, so a failure to open throws before any sink is
// added to the board. Callers must expect null for "none".
std::unique_ptr<SerialLink> open_serial(board::Board& board, const std::string& mode,
    frontend::Charset charset, const frontend::TerminalCommands* commands)
{
    std::unique_ptr<frontend::SerialEndpoint> endpoint;
    if (mode == "none") {
        return nullptr;
    } else if (mode == "stdio") {
        endpoint = frontend::open_stdio_endpoint(true, commands);
    } else if (mode == "pty") {
        std::string path;
        endpoint = frontend::open_pty_endpoint(path);
        std::fprintf(stderr,
            "s3cev40-sim: serial port 0 is on %s (picocom -b 115200 --echo --imap lfcrlf %s)\n", path.c_str(),
            path.c_str());
    } else if (mode.rfind("tcp:", 0) == 0) {
        // Drops the four characters of "tcp:", so "tcp:5000" passes on "5000"; a bare "tcp:"
        // leaves an empty word, which parse_port refuses.
        int port = parse_port(mode.substr(4));
        endpoint = frontend::open_tcp_endpoint(port);
        std::fprintf(stderr, "s3cev40-sim: serial port 0 listens on 127.0.0.1:%d\n", port);
    } else {
        throw InputError("--serial takes stdio, pty, tcp:PORT or none, not " + shown_word(mode));
    }
    return std::make_unique<SerialLink>(board, std::move(endpoint), charset);
}

frontend::Charset parse_charset(const std::string& name)
{
    // Names must match exactly, case included: "UTF8" is refused.
    if (name == "auto")
        return frontend::charset_from_locale();
    if (name == "latin1")
        return frontend::Charset::LATIN1;
    if (name == "utf8")
        return frontend::Charset::UTF8;
    throw InputError("--serial-charset takes auto, latin1 or utf8, not '" + name + "'");
}

} // namespace scenario
