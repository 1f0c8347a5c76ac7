#include "fault_reporter.h"

namespace board::debug {

namespace {

const char* exception_name(std::uint32_t vector)
{
    switch (vector) {
    case 0x04: return "undefined instruction";
    case 0x08: return "software interrupt";
    case 0x0c: return "prefetch abort";
    case 0x10: return "data abort";
    case 0x1c: return "FIQ";
    default: return "IRQ";
    }
}

// The handler-table slot the monitor's vector code jumps through.
std::uint32_t slot_of(const ExceptionEntry& entry)
{
    // A vectored interrupt has its own slot above the first 0x20 bytes: source 3 gives table +
    // 0x2c, while a data abort uses table + 0x10.
    if (entry.vector >= 0x20 && entry.source >= 0)
        return FaultReporter::HANDLER_TABLE + 0x20 + 4 * static_cast<std::uint32_t>(entry.source);
    return FaultReporter::HANDLER_TABLE + entry.vector;
}

} // namespace

FaultReporter::FaultReporter(Board& board, const Symbolizer& symbols)
    : board_(board)
    , symbols_(symbols)
{
    // The listener captures this, so the reporter must stay alive as long as the board can raise
    // exceptions.
    board_.add_exception_listener([this](const ExceptionEntry& entry) { seen(entry); });
}

// A slot holds no code when it points outside memory, at 0, or (with symbols) into no
// function. Returns "handler slot 0x..., which holds no code (0x...)" or nothing.
std::string FaultReporter::empty_slot(const ExceptionEntry& entry)
{
    std::uint32_t slot = slot_of(entry), target = 0;
    if (!board_.cpu().read_memory(slot, &target, 4))
        return {};
    // Bit 0 of a handler address can mark Thumb code, so it is masked off before the symbol
    // lookup; the RAM check tests the whole aligned word.
    bool code = target != 0 && board_.cpu().is_ram(target & ~3u, 4)
        && (symbols_.empty() || symbols_.find(target & ~1u).has_value());
    if (code)
        return {};
    char text[96];
    std::snprintf(text, sizeof text, "handler slot 0x%08x, which holds no code (0x%08x)", slot, target);
    return text;
}

// " (name+0x10)" for an address inside a symbol; nothing for one outside every symbol.
std::string FaultReporter::symbol_of(std::uint32_t address) const
{
    return symbols_.find(address) ? " (" + symbols_.describe(address) + ")" : std::string();
}

std::string FaultReporter::describe(const ExceptionEntry& entry)
{
    const bool fault = entry.vector == 0x04 || entry.vector == 0x0c || entry.vector == 0x10;
    const std::string slot = empty_slot(entry);
    if (!fault && slot.empty())
        return {};
    std::string what = exception_name(entry.vector);
    if (entry.source >= 0)
        what += std::string(" ") + interrupt_source_name(entry.source);
    if (!slot.empty())
        what += " through " + slot;
    char text[320];
    std::snprintf(text, sizeof text, "fault: %s at %.6f s, pc 0x%08x%s", what.c_str(),
        board_.seconds_from_cycles(entry.when), entry.pc, symbol_of(entry.pc).c_str());
    std::string line = text;
    if (entry.access && (entry.vector == 0x10 || entry.vector == 0x0c)) {
        const char* access = entry.access->fetch ? "fetch" : entry.access->write ? "write" : "read";
        std::snprintf(text, sizeof text, ", %s of %u byte%s at 0x%08x", access, entry.access->width,
            entry.access->width == 1 ? "" : "s", entry.access->address);
        line += text;
        // The board aborts where nothing answers, to point at a wild pointer; the chip has no
        // abort of its own there: a read gets whatever the bus holds, a store is lost.
        if (entry.vector == 0x10)
            line += std::string(", where nothing answers (the real board ")
                + (entry.access->write ? "loses the store" : "reads junk") + " instead of aborting)";
    }
    return line;
}

void FaultReporter::seen(const ExceptionEntry& entry)
{
    std::string line = describe(entry);
    if (line.empty())
        return;
    std::uint32_t address = entry.access ? entry.access->address : 0;
    if (reported_.insert({ entry.vector, entry.pc, address }).second
        && limiter_.admit(ReportKind::FAULT, entry.pc)) {
        std::fprintf(stderr, "s3cev40-sim: %s\n", line.c_str());
        std::fflush(stderr);
    }
    if (on_fault_)
        on_fault_(entry);
}

} // namespace board::debug
