// ARM semihosting for test programs: an SWI with the semihosting number (0x123456 in ARM
// state, 0xAB in Thumb) asks the host for the operation in r0, with its argument (or the
// address of its parameter block) in r1. Served: SYS_WRITEC, SYS_WRITE0 and SYS_WRITE to
// the host's standard output (handle 1) and error (handle 2), and SYS_EXIT and
// SYS_EXIT_EXTENDED, which end the run with the program's status. Any other operation is
// reported and returns -1.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace board {

class Cpu;

class Semihosting {
public:
    using Output = std::function<void(int handle, const std::string& bytes)>;
    using Exit = std::function<void(int status)>;
    using Report = std::function<void(const std::string& text)>;

    // Output goes to stdout and stderr until set_output says otherwise.
    Semihosting(Cpu& cpu, Report report);

    // When the SWI at `swi_pc` (the instruction that raised the pending SWI) is a
    // semihosting call: serves it, leaves the core after the SWI with the result in r0,
    // and returns true. An exit calls the exit handler and leaves the core on the SWI, so
    // that a run that goes on ends there again.
    bool serve(std::uint32_t swi_pc);

    void set_output(Output output) { output_ = std::move(output); }
    // While muted (the board runs its past again for a debugger) writes are served but
    // reach no output: the host saw them the first time.
    void set_muted(bool muted) { muted_ = muted; }
    void set_exit(Exit exit) { exit_ = std::move(exit); }
    // The status of the program's exit, once it has asked for one.
    std::optional<int> exit_status() const { return exit_status_; }

private:
    std::optional<std::uint32_t> operation_at(std::uint32_t swi_pc) const;
    std::uint32_t perform(std::uint32_t operation, std::uint32_t argument);
    void emit(int handle, const std::string& bytes);
    void write_char(std::uint32_t address);
    void write_string(std::uint32_t address);
    std::uint32_t write(std::uint32_t block);
    void exit(std::uint32_t operation, std::uint32_t argument);
    std::optional<std::uint32_t> word_at(std::uint32_t address) const;
    void outside(const char* operation, std::uint32_t address);

    Cpu& cpu_;
    Report report_;
    Output output_;
    Exit exit_;
    std::optional<int> exit_status_;
    bool muted_ = false;
};

} // namespace board
