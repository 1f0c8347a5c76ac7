// The trace of device-register accesses: the ground truth for register-sequence tests.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "board/util/output_file.h"
#include "scheduler.h"

namespace board {

struct MmioAccess {
    Cycles when;
    std::uint32_t pc;
    std::uint32_t address;
    const char* name; // nullptr for an address no model knows
    unsigned width; // bytes
    std::uint32_t value;
    bool write;
};

class Trace {
public:
    // Writes a header and then one line per access to `file` (its owner opens it, closes
    // it and reports its errors): time, PC, name, width, value, R or W. nullptr stops.
    void write_to(OutputFile* file);
    // Keeps accesses in memory (for tests); off by default.
    void set_recording(bool on) { recording_ = on; }
    const std::vector<MmioAccess>& recorded() const { return recorded_; }
    void clear() { recorded_.clear(); }
    // Writes in order, as (name, value) pairs, optionally only those of the named registers.
    std::vector<std::pair<std::string, std::uint32_t>> writes() const;

    // Names the PC in the file's lines ("machine+0x1c").
    void set_pc_describer(std::function<std::string(std::uint32_t)> describe)
    {
        describe_pc_ = std::move(describe);
    }

    // While paused no access is kept or written (a debugger re-running the past).
    void set_paused(bool paused) { paused_ = paused; }
    bool active() const { return !paused_ && (recording_ || file_ != nullptr); }
    void record(const MmioAccess& access);
    static std::string format(const MmioAccess& access);

private:
    bool recording_ = false;
    bool paused_ = false;
    std::vector<MmioAccess> recorded_;
    OutputFile* file_ = nullptr;
    std::function<std::string(std::uint32_t)> describe_pc_;
};

} // namespace board
