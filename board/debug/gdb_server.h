// A gdb remote-protocol server on 127.0.0.1: registers, memory, breakpoints and watches
// kept by the emulator, stepping, continuing, interrupting and resetting the board. It
// holds the board through the DebugAgent calls, so virtual time stands still while gdb
// has the core stopped.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "board/board.h"
#include "reverse_execution.h"
#include "rsp_packets.h"

namespace board::debug {

// A monitor command: `run` gets the words after its name and returns what gdb shows; the
// message of a std::exception it throws is shown instead (the connection stays).
struct MonitorCommand {
    std::string usage; // "key HEX [hold DURATION]"
    std::string help; // one line
    std::function<std::string(const std::string& arguments)> run;
};

class GdbServer final : public DebugAgent {
public:
    // Listens on 127.0.0.1:port (0 picks a free port); throws std::runtime_error.
    GdbServer(Board& board, int port);
    ~GdbServer() override;

    int port() const { return port_; }
    // Called about every 20 ms while the core is halted (a window keeps drawing).
    void set_idle(std::function<void()> idle) { idle_ = std::move(idle); }
    // Called when the core runs again after a halt.
    void set_resumed(std::function<void()> resumed) { resumed_ = std::move(resumed); }
    // What gdb's kill does once the client is dropped: ends the simulator (by default the
    // process exits with status 0).
    void set_killed(std::function<void()> killed) { killed_ = std::move(killed); }
    // Hears of every halt before gdb does.
    void set_halt_listener(std::function<void(const Halt&)> listener)
    {
        halt_listener_ = std::move(listener);
    }

    // Adds a monitor command or replaces one (the server has help, halt, reset, time, info
    // and regs).
    void add_monitor_command(const std::string& name, MonitorCommand command);
    // Keeps the history that reverse execution (gdb's reverse-step, reverse-continue, ...)
    // goes back through while a debugger is attached: checkpoints within `memory_bytes`,
    // one each `interval` of virtual time.
    void enable_reverse(std::size_t memory_bytes, Cycles interval);
    // Whether a debugger is connected.
    bool attached() const { return client_fd_ >= 0; }
    // A line for gdb's console (an `O` packet) when gdb waits for the board, which is the
    // only time it reads one: a stop it did not ask for, the end of the run.
    void tell(const std::string& text);
    // The run ends with this exit status: a gdb that waits for the board hears why and
    // gets the exit reply.
    void run_ended(int status, const std::string& why);

    void halted(const Halt& halt) override;
    bool halt_wanted() override;

    // One packet's reply; nullopt when none is due now (continue, step, kill).
    std::optional<std::string> handle(const std::string& packet);

private:
    void accept_client();
    void drop_client();
    void kill();
    // Reads what the client sent (waiting up to timeout_ms) and handles it.
    void serve(int timeout_ms);
    void read_client();
    void send_packet(const std::string& payload);
    void send_raw(const std::string& bytes);
    std::string stop_reply() const;
    void resume(bool step);
    std::string reverse_packet(const std::string& args);
    void stop_in_past(const Halt& halt);
    // gdb takes an ARM watchpoint as met before its access and steps over the access
    // itself; the core stops after it. With history kept, a watch met going forward is
    // reported one instruction back, before the access, so gdb's step ends just after it.
    void back_before_access(const Halt& halt);
    // A change of the board by the debugger, made; `again` makes it again on a replay.
    void changed(const std::function<void()>& again);

    std::string read_registers();
    std::string write_registers(const std::string& hex);
    std::string read_register(const std::string& args);
    std::string write_register(const std::string& args);
    std::string read_memory(const std::string& args);
    std::string write_memory(const std::string& args, bool binary);
    std::string change_point(const std::string& args, bool insert);
    bool in_device_registers(std::uint32_t address, std::uint32_t size) const;
    std::string query(const std::string& packet);
    std::string monitor(const std::string& hex_command);
    std::string run_monitor_command(const std::string& command);
    void add_own_monitor_commands();
    std::string monitor_help() const;
    void send_console(const std::string& text);
    std::string memory_map_part(const std::string& range);
    std::optional<std::string> v_packet(const std::string& packet);
    bool read_target_bytes(std::uint32_t address, std::uint8_t* out);

    Board& board_;
    int listen_fd_ = -1;
    int client_fd_ = -1;
    int port_ = 0;
    RspReader reader_;
    bool no_ack_ = false;
    bool running_ = true;
    bool in_halt_ = false;
    bool reply_on_halt_ = false; // gdb waits for a stop reply
    bool interrupt_ = false;
    Halt last_halt_ { Halt::START };
    std::chrono::steady_clock::time_point next_poll_ {};
    std::function<void()> idle_;
    std::function<void()> resumed_;
    std::function<void()> killed_;
    std::function<void(const Halt&)> halt_listener_;
    std::map<std::string, MonitorCommand> monitor_commands_;
    std::string memory_map_;
    std::unique_ptr<ReverseExecution> reverse_;
};

} // namespace board::debug
