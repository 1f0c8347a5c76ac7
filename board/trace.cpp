/*
 * Turns register accesses into text lines for a file and, while recording is on, keeps them in
 * memory; either works without the other. record() feeds both, and writes() picks the writes out
 * of the memory copy. The first write error noted is held until close_file() reports it.
 */
#include "trace.h"

#include <cerrno>

namespace board {

Trace::~Trace()
{
    close_file();
}

bool Trace::close_file()
{
    if (!file_) {
        return true;
    }
    if (std::fflush(file_) != 0 && write_error_ == 0) {
        write_error_ = errno;
    }
    if (std::fclose(file_) != 0 && write_error_ == 0) {
        write_error_ = errno;
    }
    file_ = nullptr;
    // Set last, so that the caller finds the first failure's reason in errno, or 0 when there was
    // none.
    errno = write_error_;
    return write_error_ == 0;
}

bool Trace::open_file(const std::string& path)
{
    close_file();
    write_error_ = 0;
    file_ = std::fopen(path.c_str(), "w");
    if (file_) {
        std::fputs("# cycle pc register width value access [symbol]\n", file_);
    }
    return file_ != nullptr;
}

std::string Trace::format(const MmioAccess& a)
{
    char line[160];
    std::snprintf(line, sizeof line, "%llu 0x%08x %s %u 0x%08x %c", static_cast<unsigned long long>(a.when),
        a.pc, a.name ? a.name : "?", a.width, a.value, a.write ? 'W' : 'R');
    std::string text = line;
    // An access without a name shows "?" and has its address right after the letter, as in
    // R@0x01d2000c.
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
        if (std::fprintf(file_, "%s\n", line.c_str()) < 0 && write_error_ == 0)
            write_error_ = errno;
    }
}

std::vector<std::pair<std::string, std::uint32_t>> Trace::writes() const
{
    std::vector<std::pair<std::string, std::uint32_t>> out;
    for (const auto& a : recorded_) {
        if (a.write) {
            out.emplace_back(a.name ? a.name : "?", a.value);
        }
    }
    return out;
}

} // namespace board
