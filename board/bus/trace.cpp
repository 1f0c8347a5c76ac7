/*
 * An access can go to an in-memory list, a text file or both. Recording does not look at the pause
 * flag, so a caller has to ask active() first.
 */
#include "trace.h"

#include <cstdio>

namespace board {

void Trace::write_to(OutputFile* file)
{
    file_ = file;
    if (file_)
        file_->write("# cycle pc register width value access [symbol]\n");
}

std::string Trace::format(const MmioAccess& a)
{
    char line[160];
    std::snprintf(line, sizeof line, "%llu 0x%08x %s %u 0x%08x %c", static_cast<unsigned long long>(a.when),
        a.pc, a.name ? a.name : "?", a.width, a.value, a.write ? 'W' : 'R');
    std::string text = line;
    // An access without a name has ? in the name column, and its address follows the access letter
    // with no space, as in W@0x00000010.
    if (!a.name) {
        char address[16];
        std::snprintf(address, sizeof address, "@0x%08x", a.address);
        text += address;
    }
    return text;
}

void Trace::record(const MmioAccess& access)
{
    if (recording_) {
        recorded_.push_back(access);
    }
    if (file_) {
        std::string line = format(access);
        if (describe_pc_)
            line += " " + describe_pc_(access.pc);
        file_->write(line + "\n");
    }
}

std::vector<std::pair<std::string, std::uint32_t>> Trace::writes() const
{
    std::vector<std::pair<std::string, std::uint32_t>> out;
    // Only the in-memory list is read, so accesses made while recording was off are absent.
    for (const auto& a : recorded_) {
        if (a.write) {
            out.emplace_back(a.name ? a.name : "?", a.value);
        }
    }
    return out;
}

} // namespace board
