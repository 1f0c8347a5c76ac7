/*
 * Writes a text trace of exception entries and returns. The board's exception listener calls
 * entered(), which prints a line and pushes the entry on open_; the flow observer's instruction()
 * compares each PC with the innermost open entry and pops it on return, so nested handlers close
 * from the inside out. The listener captures this object, so it must stay alive while the board
 * can call it.
 */
#include "irq_trace.h"

namespace board::debug {

namespace {
constexpr std::uint32_t MODE_MASK = 0x1f;
}

IrqTrace::IrqTrace(Board& board, const Symbolizer& symbols, OutputFile& file)
    : board_(board)
    , symbols_(symbols)
    , file_(file)
{
    file_.write("# cycle enter KIND SOURCE pc PC SYMBOL | cycle return KIND SOURCE after CYCLES\n");
    board_.add_exception_listener([this](const ExceptionEntry& entry) { entered(entry); });
    board_.add_flow_observer(*this);
}

std::string IrqTrace::kind(const ExceptionEntry& entry) const
{
    std::string text;
    switch (entry.vector) {
    case 0x04: text = "UND"; break;
    case 0x08: text = "SWI"; break;
    case 0x0c: text = "PABT"; break;
    case 0x10: text = "DABT"; break;
    case 0x1c: text = "FIQ"; break;
    default: text = "IRQ"; break;
    }
    text += ' ';
    // A negative source means that no interrupt line is involved, so an abort reads "DABT -".
    text += entry.source >= 0 ? interrupt_source_name(entry.source) : "-";
    return text;
}

void IrqTrace::entered(const ExceptionEntry& entry)
{
    file_.print("%llu enter %s pc 0x%08x %s\n", static_cast<unsigned long long>(entry.when),
        kind(entry).c_str(), entry.pc, symbols_.describe(entry.pc).c_str());
    open_.push_back(entry);
}

// A handler has returned when the core is back at the resume address in the mode the
// exception interrupted.
void IrqTrace::instruction(std::uint32_t pc)
{
    if (open_.empty() || pc != open_.back().resume_pc)
        return;
    // A reference into open_, so the line must be printed before pop_back() removes the entry.
    const ExceptionEntry& entry = open_.back();
    if ((board_.cpu().cpsr() & MODE_MASK) != (entry.cpsr & MODE_MASK))
        return;
    file_.print("%llu return %s after %llu\n", static_cast<unsigned long long>(board_.now()),
        kind(entry).c_str(), static_cast<unsigned long long>(board_.now() - entry.when));
    open_.pop_back();
}

} // namespace board::debug
