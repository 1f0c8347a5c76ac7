/*
 * Lets gdb control the board over a loopback TCP connection that speaks its remote serial
 * protocol. While the core runs, halt_wanted() polls the socket now and then; once it stops,
 * halted() keeps control and serves packets until running_ is set. Bytes pass from read_client()
 * through the packet reader to handle(), whose result is the reply. A resume gets no reply at
 * once: it sets reply_on_halt_, and the next stop sends the answer. Changes the debugger makes to
 * registers and memory are also handed to the reverse execution, where that is enabled, as
 * functions that can make them again.
 */
#include "gdb_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "board_report.h"
#include "memory_map.h"
#include "target_description.h"

namespace board::debug {

namespace {

constexpr int CPSR_NUMBER = 0x19; // gdb's number for CPSR in the ARM core feature
constexpr int REGISTER_COUNT = 17; // r0..r15 and CPSR, as the 'g' packet carries them
constexpr int SIGINT_NUMBER = 2, SIGILL_NUMBER = 4, SIGTRAP_NUMBER = 5, SIGSEGV_NUMBER = 11;
// Also the longest wait between two calls of idle_ while the core is halted and the socket is
// quiet.
constexpr int HALTED_POLL_MS = 20;
constexpr auto RUNNING_POLL_INTERVAL = std::chrono::milliseconds(2);
// The text of one console packet: well within PacketSize once hex-encoded.
constexpr std::size_t CONSOLE_CHUNK = 1000;

// Registers travel as their bytes in memory order: on a little-endian host 0x12345678 is sent as
// 78563412.
std::string hex_u32_le(std::uint32_t value)
{
    return to_hex(&value, 4);
}

std::optional<std::uint32_t> u32_from_le_hex(const std::string& text)
{
    // Takes exactly eight digits. The top byte is widened to unsigned before its shift, because it
    // would otherwise reach the sign bit of an int.
    auto bytes = from_hex(text);
    if (!bytes || bytes->size() != 4)
        return std::nullopt;
    return (*bytes)[0] | (*bytes)[1] << 8 | (*bytes)[2] << 16 | static_cast<std::uint32_t>((*bytes)[3]) << 24;
}

// Splits "a,b" (or "a,b:rest") into its hex numbers.
bool parse_address_length(const std::string& text, std::uint32_t& address, std::uint32_t& length)
{
    auto comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    // Both numbers are parsed before either output is set, so a failure leaves the caller's values
    // as they were.
    auto a = parse_hex_u32(text.substr(0, comma));
    auto l = parse_hex_u32(text.substr(comma + 1));
    if (!a || !l)
        return false;
    address = *a;
    length = *l;
    return true;
}

// A part of an XML document for a qXfer read of "OFFSET,LENGTH": 'm' and more to come, or
// 'l' and the last of it.
std::string xfer_part(const std::string& document, const std::string& range)
{
    std::uint32_t offset = 0, length = 0;
    if (!parse_address_length(range, offset, length))
        return "E01";
    // With a document of 1000 bytes, "0,200" (hexadecimal) gives 'm' and 512 bytes, and "200,200"
    // gives 'l' and the last 488. An offset at or past the end gets a bare 'l', which also keeps
    // substr() from throwing.
    if (offset >= document.size())
        return "l";
    std::string part = document.substr(offset, length);
    return (offset + part.size() >= document.size() ? "l" : "m") + part;
}

// "name rest of the line" split at the first blank.
std::pair<std::string, std::string> split_command(const std::string& command)
{
    // "  reset   halt" gives "reset" and "halt". A blank command gives two empty strings, which
    // run_monitor_command() looks up like any other name.
    const std::size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos)
        return {};
    const std::size_t end = command.find_first_of(" \t", start);
    if (end == std::string::npos)
        return { command.substr(start), "" };
    const std::size_t rest = command.find_first_not_of(" \t", end);
    return { command.substr(start, end - start), rest == std::string::npos ? "" : command.substr(rest) };
}

int signal_of(const Halt& halt)
{
    // Vector 0x04, the undefined instruction, reads as an illegal instruction in gdb and the other
    // faults as a bad access. Breakpoints, watchpoints, steps and the rest are traps.
    switch (halt.kind) {
    case Halt::INTERRUPT: return SIGINT_NUMBER;
    case Halt::FAULT: return halt.vector == 0x04 ? SIGILL_NUMBER : SIGSEGV_NUMBER;
    default: return SIGTRAP_NUMBER;
    }
}

} // namespace

// Opens the listening socket and prepares what queries need, but takes no client: that happens in
// serve(). Throws std::runtime_error when the port cannot be had.
GdbServer::GdbServer(Board& board, int port)
    : board_(board)
{
    listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listen_fd_ < 0)
        throw std::runtime_error(std::string("gdb server: socket: ") + std::strerror(errno));
    // Lets a simulator started again bind the same port while connections of the last run still
    // linger in the system.
    int on = 1;
    setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listen_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || listen(listen_fd_, 1) != 0) {
        // The reason is saved first, because close() may overwrite errno. The socket is closed
        // here since the destructor does not run for a constructor that throws.
        std::string why = std::strerror(errno);
        close(listen_fd_);
        throw std::runtime_error(
            "gdb server: cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + why);
    }
    // Port 0 asks the system for a free port, so the number in use is read back from the socket.
    socklen_t size = sizeof address;
    getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&address), &size);
    port_ = ntohs(address.sin_port);
    memory_map_ = memory_map_xml(memory_regions(board_));
    add_own_monitor_commands();
}

GdbServer::~GdbServer()
{
    if (client_fd_ >= 0)
        close(client_fd_);
    close(listen_fd_);
}

void GdbServer::accept_client()
{
    // A failed accept leaves the present client connected.
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0)
        return;
    if (client_fd_ >= 0)
        close(client_fd_); // a debugger that connects anew takes over
    // The protocol is a quick exchange of small packets, which would suffer if the system held
    // them back to gather more data.
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    client_fd_ = fd;
    // The old connection may have ended in the middle of a packet and may have switched
    // acknowledgements off. Neither carries over to the new one.
    reader_ = RspReader();
    no_ack_ = false;
    reply_on_halt_ = false;
    if (reverse_)
        reverse_->set_recording(true);
    // gdb expects to find the target stopped when it connects.
    if (in_halt_)
        running_ = false;
    else
        board_.request_halt({ Halt::START });
}

// A debugger that leaves, by detaching or vanishing, takes its breakpoints and watches
// with it and lets the board run.
void GdbServer::drop_client()
{
    if (client_fd_ >= 0)
        close(client_fd_);
    client_fd_ = -1;
    // A debugger that leaves in the past leaves the board where it was before going back.
    if (reverse_) {
        // Has to come before the points are cleared and running_ is set: the live run goes on from
        // the newest state, not from the past one being looked at.
        reverse_->return_to_newest();
        reverse_->set_recording(false);
    }
    board_.cpu().debug_points().clear();
    board_.bus().watches().clear();
    // Ends the loop in halted() when the core is stopped. With no client there is nobody to owe a
    // stop reply to.
    running_ = true;
    reply_on_halt_ = false;
}

// gdb's kill ends the simulator.
void GdbServer::kill()
{
    // Does not return. The board is released and the connection closed first, then the killed_
    // callback gets its turn before the process ends.
    drop_client();
    if (killed_)
        killed_();
    std::exit(0);
}

void GdbServer::send_raw(const std::string& bytes)
{
    // send() may take part of the bytes, so the loop goes on from where it stopped. A failed send
    // drops the client, so callers have to expect client_fd_ to be -1 afterwards.
    std::size_t sent = 0;
    while (client_fd_ >= 0 && sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; the SIGPIPE raised
        // otherwise would by default end the simulator.
        ssize_t n = send(client_fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            drop_client();
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

void GdbServer::send_packet(const std::string& payload)
{
    send_raw(frame_packet(payload));
}

void GdbServer::send_console(const std::string& text)
{
    // Hex doubles the size, so a chunk of 1000 bytes makes 2000 digits after the 'O'. A text of
    // 2500 bytes goes out as three packets; an empty one sends none.
    for (std::size_t at = 0; at < text.size(); at += CONSOLE_CHUNK)
        send_packet("O" + hex_of_text(text.substr(at, CONSOLE_CHUNK)));
}

void GdbServer::tell(const std::string& text)
{
    // gdb accepts console text on its own while it waits for a stop. At its prompt such a packet
    // would be taken for the answer to its next request, so the text is dropped.
    if (reply_on_halt_)
        send_console(text);
}

void GdbServer::run_ended(int status, const std::string& why)
{
    // An exit packet answers a resume, so it is sent only when gdb is waiting for one.
    if (!reply_on_halt_)
        return;
    send_console("s3cev40-sim: " + why + "\n");
    char reply[8];
    // Two hexadecimal digits carry the low byte of the status: 259 becomes "W03".
    std::snprintf(reply, sizeof reply, "W%02x", status & 0xff);
    send_packet(reply);
    reply_on_halt_ = false;
}

void GdbServer::serve(int timeout_ms)
{
    pollfd fds[2] = { { listen_fd_, POLLIN, 0 }, { client_fd_, POLLIN, 0 } };
    int count = client_fd_ >= 0 ? 2 : 1;
    // A timeout and an interrupted poll both count as nothing to do; the callers come back by
    // themselves. A hang-up or error on the client goes to read_client(), where recv() finds out
    // what happened.
    if (poll(fds, static_cast<nfds_t>(count), timeout_ms) <= 0)
        return;
    // The client first: one that left must be gone before the next is taken.
    if (count == 2 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR)))
        read_client();
    if (fds[0].revents & POLLIN)
        accept_client();
}

void GdbServer::read_client()
{
    char buffer[4096];
    ssize_t n = recv(client_fd_, buffer, sizeof buffer, MSG_DONTWAIT);
    // Zero bytes mean that the other side closed the connection. EAGAIN and EINTR just mean that
    // nothing has arrived yet.
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
        drop_client();
        return;
    }
    if (n < 0)
        return;
    std::vector<RspEvent> events;
    reader_.feed(buffer, static_cast<std::size_t>(n), events);
    for (RspEvent& event : events) {
        // One read can bring several packets, and an earlier one may have detached or met a failed
        // send. What follows it is then left alone.
        if (client_fd_ < 0)
            return;
        switch (event.kind) {
        case RspEvent::INTERRUPT: interrupt_ = true; break;
        case RspEvent::BAD_PACKET: send_raw("-"); break;
        case RspEvent::PACKET: {
            // The acknowledgement goes out before the packet is handled, as the protocol wants it
            // ahead of the reply.
            if (!no_ack_)
                send_raw("+");
            auto reply = handle(event.payload);
            // No value means that the answer comes later, as for a resume, or was sent by the
            // handler itself.
            if (reply)
                send_packet(*reply);
            break;
        }
        default: break;
        }
    }
}

// Holds the core for the whole stop: it returns once a packet, a monitor command or a departing
// client has set running_.
void GdbServer::halted(const Halt& halt)
{
    if (reverse_)
        reverse_->halted_live();
    last_halt_ = halt;
    // Comes before the listener and the stop reply, so that both see the registers as gdb will
    // read them.
    back_before_access(halt);
    interrupt_ = false;
    if (halt_listener_)
        halt_listener_(halt);
    // After a connection's first halt nothing is owed: gdb asks with '?' by itself.
    if (reply_on_halt_) {
        reply_on_halt_ = false;
        send_packet(stop_reply());
    }
    running_ = false;
    in_halt_ = true;
    while (!running_) {
        serve(HALTED_POLL_MS);
        // An interrupt that arrives while the core is stopped is forgotten, or the next run would
        // end as soon as it began.
        interrupt_ = false;
        if (idle_)
            idle_();
    }
    in_halt_ = false;
    if (resumed_)
        resumed_();
}

bool GdbServer::halt_wanted()
{
    // Meant to be called often during a run: between polls it costs a look at the clock, and a
    // system call follows at most once in each interval.
    auto now = std::chrono::steady_clock::now();
    if (now < next_poll_)
        return false;
    next_poll_ = now + RUNNING_POLL_INTERVAL;
    serve(0);
    // The request is taken and cleared, so one interrupt from gdb stops the core once.
    bool wanted = interrupt_;
    interrupt_ = false;
    return wanted;
}

std::string GdbServer::stop_reply() const
{
    char text[64];
    // A breakpoint gives "T05thread:1;" and a write watch hit at 0x0c001000 gives
    // "T05thread:1;watch:c001000;". The thread is 1 throughout, as in the thread queries.
    std::snprintf(text, sizeof text, "T%02xthread:1;", signal_of(last_halt_));
    std::string reply = text;
    if (last_halt_.kind == Halt::WATCHPOINT && last_halt_.watch) {
        const char* kind = last_halt_.watch->kind == WatchKind::WRITE ? "watch"
            : last_halt_.watch->kind == WatchKind::READ               ? "rwatch"
                                                                      : "awatch";
        std::snprintf(text, sizeof text, "%s:%x;", kind, last_halt_.watch->address);
        reply += text;
    }
    // Tells gdb that it has come to the beginning of the recorded history, so that it does not
    // take the stop for a breakpoint.
    if (last_halt_.kind == Halt::HISTORY_START)
        reply += "replaylog:begin;";
    return reply;
}

void GdbServer::enable_reverse(std::size_t memory_bytes, Cycles interval)
{
    reverse_ = std::make_unique<ReverseExecution>(board_, memory_bytes, interval);
    // With a debugger attached recording begins here; otherwise accept_client() starts it.
    if (attached())
        reverse_->set_recording(true);
}

// Forward from the past replays the history; the live run goes on from its newest point.
void GdbServer::resume(bool step)
{
    // A replay that reaches a stop is answered at once, with the core still halted. When it
    // returns no halt, the code below carries on with the live run.
    if (reverse_ && reverse_->in_past()) {
        if (auto halt = reverse_->replay_forward(step)) {
            back_before_access(*halt);
            return stop_in_past(*halt);
        }
    }
    // The step is set up on the board and running_ then lets halted() return. reply_on_halt_ makes
    // the halt that follows send the reply gdb is waiting for.
    if (step)
        board_.step_once();
    running_ = true;
    reply_on_halt_ = true;
}

void GdbServer::back_before_access(const Halt& halt)
{
    // gdb expects an ARM core to stop ahead of the watched access and steps over it itself to
    // compare the values. Without a usable history the core stays where it stopped.
    if (halt.kind != Halt::WATCHPOINT || !reverse_ || !reverse_->unavailable().empty())
        return;
    // The halt this returns is dropped on purpose: the stop is still reported as the watchpoint.
    reverse_->step_back();
}

// A stop that a reverse or replayed run reached: the core stays halted.
void GdbServer::stop_in_past(const Halt& halt)
{
    last_halt_ = halt;
    if (halt_listener_)
        halt_listener_(halt);
    // Sent directly because halted() is not entered for such a stop and handle() gives no reply to
    // a resume.
    send_packet(stop_reply());
}

// bs and bc: one step or a continue backwards.
std::string GdbServer::reverse_packet(const std::string& args)
{
    // An empty reply tells gdb that the packet is not supported.
    if (!reverse_ || (args != "s" && args != "c"))
        return "";
    if (!reverse_->unavailable().empty()) {
        send_console("s3cev40-sim: no reverse execution: " + reverse_->unavailable() + "\n");
        return "E01";
    }
    // Going back may throw. The failure is shown on gdb's console and answered with an error,
    // which keeps the session alive.
    try {
        last_halt_ = args == "s" ? reverse_->step_back() : reverse_->continue_back();
    } catch (const std::exception& e) {
        send_console(std::string("s3cev40-sim: going back failed: ") + e.what() + "\n");
        return "E01";
    }
    if (halt_listener_)
        halt_listener_(last_halt_);
    return stop_reply();
}

// Called after the change has been made once. The function can outlive the packet, so it has to
// hold its own copies of the values.
void GdbServer::changed(const std::function<void()>& again)
{
    if (reverse_)
        reverse_->debugger_changed(again);
}

std::optional<std::string> GdbServer::handle(const std::string& packet)
{
    // An empty string is sent as an empty packet, gdb's sign for a request that is not supported;
    // std::nullopt sends nothing.
    if (packet.empty())
        return std::string();
    const std::string args = packet.substr(1);
    switch (packet[0]) {
    case '?': return stop_reply();
    case 'g': return read_registers();
    case 'G': return write_registers(args);
    case 'p': return read_register(args);
    case 'P': return write_register(args);
    case 'm': return read_memory(args);
    case 'M': return write_memory(args, false);
    case 'X': return write_memory(args, true);
    case 'c':
    case 's':
        // An optional address says where to go on, so the pc is set before the resume and the
        // change is passed on like a register write.
        if (!args.empty()) {
            auto address = parse_hex_u32(args);
            if (!address)
                return std::string("E01");
            board_.cpu().set_reg(15, *address);
            changed([this, pc = *address] { board_.cpu().set_reg(15, pc); });
        }
        resume(packet[0] == 's');
        return std::nullopt;
    // The signal number in the packet is ignored: the core has no signals to deliver, so these act
    // as 'c' and 's'.
    case 'C':
    case 'S': resume(packet[0] == 'S'); return std::nullopt;
    case 'Z':
    case 'z': return change_point(args, packet[0] == 'Z');
    case 'q': return query(packet);
    case 'Q':
        // read_client() has acknowledged this packet already; from the next one on it sends no
        // "+".
        if (packet == "QStartNoAckMode") {
            send_packet("OK");
            no_ack_ = true;
            return std::nullopt;
        }
        return std::string();
    case 'v': return v_packet(packet);
    case 'b': return reverse_packet(args);
    // With one thread, selecting it or asking whether it is alive can always be answered with OK.
    case 'H':
    case 'T':
    case '!': return std::string("OK");
    case 'D':
        // Has to precede drop_client(), which closes the connection the reply needs.
        send_packet("OK");
        drop_client();
        return std::nullopt;
    case 'k': kill(); return std::nullopt;
    default: return std::string();
    }
}

std::string GdbServer::read_registers()
{
    Cpu& cpu = board_.cpu();
    // Seventeen registers of eight digits make 136 digits, r0 first and CPSR last;
    // write_registers() takes the same order.
    std::string out;
    for (int n = 0; n < 16; ++n)
        out += hex_u32_le(cpu.reg(n));
    out += hex_u32_le(cpu.cpsr());
    return out;
}

std::string GdbServer::write_registers(const std::string& hex)
{
    if (hex.size() < std::size_t { 8 } * REGISTER_COUNT)
        return "E01";
    Cpu& cpu = board_.cpu();
    // The whole packet is decoded before the core is touched, so a bad digit in a late register
    // leaves the earlier ones unchanged.
    std::uint32_t values[REGISTER_COUNT];
    for (int n = 0; n < REGISTER_COUNT; ++n) {
        auto value = u32_from_le_hex(hex.substr(8 * static_cast<std::size_t>(n), 8));
        if (!value)
            return "E01";
        values[n] = *value;
    }
    auto write = [&cpu, registers = std::vector<std::uint32_t>(values, values + REGISTER_COUNT)] {
        cpu.set_cpsr(registers[16]); // first: it chooses the bank that SP and LR go to
        for (int n = 0; n < 16; ++n)
            cpu.set_reg(n, registers[static_cast<std::size_t>(n)]);
    };
    write();
    changed(write);
    return "OK";
}

std::string GdbServer::read_register(const std::string& args)
{
    auto number = parse_hex_u32(args);
    if (!number)
        return "E01";
    // The number is hexadecimal: "f" is the pc and "19" the CPSR.
    if (*number < 16)
        return hex_u32_le(board_.cpu().reg(static_cast<int>(*number)));
    if (*number == CPSR_NUMBER)
        return hex_u32_le(board_.cpu().cpsr());
    return "E01";
}

std::string GdbServer::write_register(const std::string& args)
{
    // "f=00010000" sets the pc to 0x100, since the value comes lowest byte first.
    auto equals = args.find('=');
    if (equals == std::string::npos)
        return "E01";
    auto number = parse_hex_u32(args.substr(0, equals));
    auto value = u32_from_le_hex(args.substr(equals + 1));
    if (!number || !value)
        return "E01";
    if (*number >= 16 && *number != CPSR_NUMBER)
        return "E01";
    auto write = [&cpu = board_.cpu(), n = *number, v = *value] {
        if (n < 16)
            cpu.set_reg(static_cast<int>(n), v);
        else
            cpu.set_cpsr(v);
    };
    write();
    changed(write);
    return "OK";
}

// A byte of memory as a debugger sees it: RAM and ROM directly, device registers through
// their models' side-effect-free peek (a read never pops a FIFO).
bool GdbServer::read_target_bytes(std::uint32_t address, std::uint8_t* out)
{
    if (board_.cpu().read_memory(address, out, 1))
        return true;
    // A device is asked for the whole word and the byte is cut out of it: for an address ending in
    // 6 the word at 4 is shifted right by 16, so 0x11223344 gives 0x22.
    std::uint32_t word_address = address & ~3u, offset = 0, value = 0;
    Device* device = board_.bus().device_at(word_address, offset);
    if (!device || !device->peek(offset, 4, board_.now(), value))
        return false;
    *out = static_cast<std::uint8_t>(value >> (8 * (address & 3)));
    return true;
}

std::string GdbServer::read_memory(const std::string& args)
{
    std::uint32_t address = 0, length = 0;
    if (!parse_address_length(args, address, length))
        return "E01";
    // Each byte takes two digits, so this keeps the reply within a packet. gdb accepts fewer bytes
    // than it asked for and asks again for the rest.
    length = std::min<std::uint32_t>(length, (MAX_PACKET_BODY - 64) / 2);
    std::vector<std::uint8_t> bytes(length);
    if (board_.cpu().read_memory(address, bytes.data(), length))
        return to_hex(bytes.data(), length);
    // When the block cannot be read in one piece, it goes byte by byte and returns what lies
    // before the first unreadable address. It is an error only if not even the first byte can be
    // read.
    std::uint32_t readable = 0;
    while (readable < length && read_target_bytes(address + readable, &bytes[readable]))
        ++readable;
    return readable == 0 && length > 0 ? "E01" : to_hex(bytes.data(), readable);
}

std::string GdbServer::write_memory(const std::string& args, bool binary)
{
    // The first colon ends the address and length. Binary data may hold colons and commas of its
    // own, so just the part before it is parsed.
    auto colon = args.find(':');
    std::uint32_t address = 0, length = 0;
    if (colon == std::string::npos || !parse_address_length(args.substr(0, colon), address, length))
        return "E01";
    std::string data = args.substr(colon + 1);
    std::vector<std::uint8_t> bytes;
    if (binary) {
        auto raw = unescape_binary(data);
        if (!raw)
            return "E01";
        bytes.assign(raw->begin(), raw->end());
    } else {
        auto decoded = from_hex(data);
        if (!decoded)
            return "E01";
        bytes = std::move(*decoded);
    }
    if (bytes.size() != length)
        return "E01";
    // gdb sends an empty 'X' write to learn whether binary writes are supported, and OK is the
    // answer it looks for.
    if (length == 0)
        return "OK";
    if (board_.cpu().write_memory(address, bytes.data(), bytes.size())) {
        changed(
            [&cpu = board_.cpu(), address, bytes] { cpu.write_memory(address, bytes.data(), bytes.size()); });
        return "OK";
    }
    // A device register written whole, as the core would.
    std::uint32_t offset = 0;
    // Only a write of 1, 2 or 4 bytes at a multiple of its size can be a single bus access.
    // Splitting others up could trigger a register's side effects more than once.
    if ((length == 1 || length == 2 || length == 4) && address % length == 0
        && board_.bus().device_at(address, offset)) {
        std::uint32_t value = 0;
        // The first byte is the lowest: the two bytes 01 02 become 0x0201.
        for (std::uint32_t i = 0; i < length; ++i)
            value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
        board_.bus().write(address, length, value);
        changed([&bus = board_.bus(), address, length, value] { bus.write(address, length, value); });
        return "OK";
    }
    return "E01";
}

// Whether every byte of the range lies in a device register (a word at its offset): a
// watch may take any part of one, such as the upper half of INTMSK. A range that leaves
// the registers is found at its first byte outside, so the loop is short.
bool GdbServer::in_device_registers(std::uint32_t address, std::uint32_t size) const
{
    // Added in 64 bits, where the sum cannot wrap. Four bytes at 0xfffffffc end exactly at the
    // limit and pass.
    if (address + std::uint64_t { size } > 0x100000000ull)
        return false;
    std::uint32_t offset = 0;
    // A 64-bit counter, since a 32-bit one would wrap to 0 at the top of the address space and
    // never reach the end.
    for (std::uint64_t byte = address; byte < address + std::uint64_t { size }; ++byte) {
        const auto at = static_cast<std::uint32_t>(byte);
        if (!board_.bus().device_at(at & ~3u, offset) && !board_.bus().device_at(at, offset))
            return false;
    }
    return true;
}

std::string GdbServer::change_point(const std::string& args, bool insert)
{
    // type,address,kind
    auto first = args.find(',');
    if (first == std::string::npos)
        return "E01";
    std::uint32_t address = 0, size = 0;
    if (!parse_address_length(args.substr(first + 1), address, size))
        return "E01";
    const std::string type = args.substr(0, first);
    // gdb's software and hardware breakpoints share one list. The kind must parse but is not used.
    if (type == "0" || type == "1") {
        if (insert)
            board_.cpu().debug_points().add_breakpoint(address);
        else
            board_.cpu().debug_points().remove_breakpoint(address);
        return "OK";
    }
    WatchKind kind;
    if (type == "2")
        kind = WatchKind::WRITE;
    else if (type == "3")
        kind = WatchKind::READ;
    else if (type == "4")
        kind = WatchKind::ACCESS;
    else
        return "";
    // RAM is watched by the core and device registers by the bus, so the range has to lie wholly
    // in one of them. An empty range or one that spans both is refused.
    DebugPoints* points = nullptr;
    if (size > 0 && board_.cpu().is_ram(address, size))
        points = &board_.cpu().debug_points();
    else if (size > 0 && in_device_registers(address, size))
        points = &board_.bus().watches();
    if (!points)
        return "E01";
    if (insert)
        points->add_watch(address, size, kind);
    else
        points->remove_watch(address, size, kind);
    return "OK";
}

std::string GdbServer::query(const std::string& packet)
{
    // PacketSize is hexadecimal, 16384 bytes. gdb asks this as it connects, so enable_reverse()
    // has to come earlier for the reverse commands to be offered.
    if (packet.rfind("qSupported", 0) == 0)
        return std::string("PacketSize=4000;qXfer:features:read+;qXfer:memory-map:read+;QStartNoAckMode+;"
                           "vContSupported+")
            + (reverse_ ? ";ReverseStep+;ReverseContinue+" : "");
    if (packet == "qAttached")
        return "1";
    if (packet == "qC")
        return "QC1";
    // The thread list comes in parts: thread 1 here, then 'l' for its end.
    if (packet == "qfThreadInfo")
        return "m1";
    if (packet == "qsThreadInfo")
        return "l";
    if (packet.rfind("qSymbol", 0) == 0)
        return "OK";
    if (packet.rfind("qRcmd,", 0) == 0)
        return monitor(packet.substr(6));
    // The feature document is asked for by name, target.xml, while the memory map has an empty
    // name, hence the two colons. What follows the prefix is the range for xfer_part().
    const std::string features = "qXfer:features:read:target.xml:", memory_map = "qXfer:memory-map:read::";
    if (packet.rfind(features, 0) == 0)
        return xfer_part(target_description(), packet.substr(features.size()));
    if (packet.rfind(memory_map, 0) == 0)
        return xfer_part(memory_map_, packet.substr(memory_map.size()));
    return "";
}

void GdbServer::add_monitor_command(const std::string& name, MonitorCommand command)
{
    // A name that is already there gets the new command, so a later caller can replace one of the
    // server's own.
    monitor_commands_[name] = std::move(command);
}

// The commands hold a pointer to this server, which therefore has to stay where it is for as long
// as they can be called.
void GdbServer::add_own_monitor_commands()
{
    add_monitor_command(
        "help", { "help", "these lines", [this](const std::string&) { return monitor_help(); } });
    add_monitor_command("halt",
        { "halt", "stop the core where it is (gdb then finds it stopped)",
            [this](const std::string& arguments) {
                // The exception does not reach the packet loop: run_monitor_command() turns it
                // into a line on the console.
                if (!arguments.empty())
                    throw std::invalid_argument("usage: halt");
                // gdb thinks the core stopped already: no stop reply follows.
                if (!in_halt_)
                    board_.request_halt({ Halt::INTERRUPT });
                return std::string();
            } });
    add_monitor_command("reset",
        { "reset [run|halt]",
            "the board's reset: the core runs on at once (as on a real board) or stays halted",
            [this](const std::string& arguments) {
                if (!arguments.empty() && arguments != "run" && arguments != "halt")
                    throw std::invalid_argument("usage: reset [run|halt]");
                board_.input("reset", [this] { board_.reset(); });
                // Without "halt" this ends the loop in halted() once the packet is answered,
                // though gdb still believes the core stopped and is owed no reply.
                running_ = arguments != "halt";
                return std::string();
            } });
    add_monitor_command("time",
        { "time", "the virtual time and the instructions run",
            [this](const std::string&) { return time_report(board_); } });
    add_monitor_command("info",
        { "info", "the core's mode, the pending interrupts and a line per device",
            [this](const std::string&) { return info_report(board_); } });
    add_monitor_command("regs",
        { "regs", "every mode's banked registers and SPSR",
            [this](const std::string&) { return banked_registers(board_.cpu()); } });
}

std::string GdbServer::monitor_help() const
{
    // The widest usage sets the column of the help texts, two blanks further on. With "reset
    // [run|halt]" at 16 characters, "time" is padded with 14 blanks.
    std::size_t widest = 0;
    for (const auto& command : monitor_commands_)
        widest = std::max(widest, command.second.usage.size());
    std::string text = "monitor commands (durations like 1.5s, 200ms, 5):\n";
    for (const auto& command : monitor_commands_) {
        const MonitorCommand& c = command.second;
        text += "  " + c.usage + std::string(widest + 2 - c.usage.size(), ' ') + c.help + "\n";
    }
    return text;
}

std::string GdbServer::run_monitor_command(const std::string& command)
{
    auto [name, arguments] = split_command(command);
    // A blank command has an empty name and normally ends here too, so it brings up the list of
    // commands.
    auto found = monitor_commands_.find(name);
    if (found == monitor_commands_.end())
        return "unknown monitor command '" + name + "'; " + monitor_help();
    try {
        return found->second.run(arguments);
    } catch (const std::exception& e) {
        // A scenario command's message may name the command already.
        const std::string what = e.what();
        // A message that begins with the command's name and a colon loses that prefix, so that the
        // name does not appear twice.
        return "monitor " + name + ": "
            + (what.rfind(name + ": ", 0) == 0 ? what.substr(name.size() + 2) : what) + "\n";
    }
}

// The command's output goes to gdb's console; the reply is always OK, so that a bad
// command never costs the connection.
std::string GdbServer::monitor(const std::string& hex_command)
{
    // The command arrives as hex digits. Text that does not decode is the one case answered with
    // an error.
    auto bytes = from_hex(hex_command);
    if (!bytes)
        return "E01";
    std::string text = run_monitor_command(std::string(bytes->begin(), bytes->end()));
    // A closing newline puts gdb's prompt on a line of its own. A command without output sends no
    // console packet.
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    send_console(text);
    return "OK";
}

std::optional<std::string> GdbServer::v_packet(const std::string& packet)
{
    if (packet == "vCont?")
        return std::string("vCont;c;C;s;S");
    if (packet.rfind("vCont;", 0) == 0) {
        // All-stop with one thread: a step anywhere in the list steps, else it continues.
        bool step = false, known = false;
        // Index 5 is the semicolon after "vCont". In "vCont;s:1;c" the loop sees 's', jumps to the
        // semicolon at 9 and sees 'c', so the core steps; find() then returns npos, which ends the
        // loop.
        std::size_t at = 5;
        while (at < packet.size() && packet[at] == ';') {
            char action = at + 1 < packet.size() ? packet[at + 1] : '\0';
            step = step || action == 's' || action == 'S';
            known = known || action == 's' || action == 'S' || action == 'c' || action == 'C';
            at = packet.find(';', at + 1);
        }
        // A list without a known action must not start the core, so it is refused before resume().
        if (!known)
            return std::string("E01");
        resume(step);
        return std::nullopt;
    }
    if (packet.rfind("vKill", 0) == 0) {
        // The reply has to go first, because kill() closes the connection and ends the process.
        send_packet("OK");
        kill();
        return std::nullopt;
    }
    return std::string();
}

} // namespace board::debug
