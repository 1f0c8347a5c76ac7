/*
 * Turns the stream of instructions into text by holding each traced one back until its effect can
 * be seen. instruction() is called before an instruction runs: it first writes the held one,
 * comparing the registers now with the snapshot taken then, and next takes a snapshot for the new
 * one. An exception entry or finish() closes a held instruction in the same way, through
 * write_last(). The held instruction lives in last_, which is empty while nothing in the address
 * and time limits is pending.
 */
#include "exec_trace.h"

#include "disassembler.h"

namespace board::debug {

namespace {

constexpr std::uint32_t FLAG_T = 1u << 5, MODE_MASK = 0x1f;
const char* const NAMES[17] = { "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11",
    "r12", "sp", "lr", "pc", "cpsr" };

const char* exception_name(std::uint32_t vector)
{
    // The IRQ vector 0x18 has no case of its own: it falls to the default, as does whatever lies
    // past 0x1c.
    switch (vector) {
    case 0x00: return "reset";
    case 0x04: return "undefined instruction";
    case 0x08: return "SWI";
    case 0x0c: return "prefetch abort";
    case 0x10: return "data abort";
    case 0x1c: return "FIQ";
    default: return "IRQ";
    }
}

} // namespace

ExecTrace::ExecTrace(Board& board, const Symbolizer& symbols, OutputFile& file, const ExecTraceLimits& limits)
    : board_(board)
    , symbols_(symbols)
    , file_(file)
    , limits_(limits)
    , counted_(board.instructions())
{
    file_.write("# cycle pc symbol word instruction | registers it changed (pc only when it jumped)\n");
    board_.add_exception_listener([this](const ExceptionEntry& entry) { entered(entry); });
    board_.add_flow_observer(*this);
}

bool ExecTrace::traced(std::uint32_t pc) const
{
    const Cycles now = board_.now();
    return pc >= limits_.start && pc <= limits_.end && now >= limits_.from && now < limits_.to;
}

void ExecTrace::snapshot(std::uint32_t* regs) const
{
    Cpu& cpu = board_.cpu();
    for (int n = 0; n < 16; ++n)
        regs[n] = cpu.reg(n);
    regs[16] = cpu.cpsr();
}

void ExecTrace::instruction(std::uint32_t pc)
{
    const std::uint64_t counted = board_.instructions();
    // The held line goes out before a skip line, so that the file stays in the order of the run.
    if (last_) {
        std::uint32_t now[REGISTERS];
        snapshot(now);
        write_last(now);
    }
    // One more than last time is the normal step. With counted_ at 100 and a count of 151 now, 50
    // instructions were counted without a call here.
    if (counted > counted_ + 1)
        skipped(pc, counted - counted_ - 1);
    // Updated even for an instruction outside the limits, or the next traced one would report
    // those before it as skipped.
    counted_ = counted;
    previous_time_ = board_.now();
    if (!traced(pc))
        return;
    last_ = Traced { board_.now(), pc, {} };
    snapshot(last_->regs);
}

std::string ExecTrace::instruction_text(std::uint32_t pc, bool thumb) const
{
    char text[32];
    if (thumb) {
        std::uint16_t halfword = 0;
        if (!board_.cpu().read_memory(pc, &halfword, 2))
            return "???? (not memory)";
        // Five blanks after four digits give the same nine columns as the ARM form below.
        std::snprintf(text, sizeof text, "%04x     ", halfword);
        return text + disassemble_thumb(halfword, pc);
    }
    std::uint32_t word = 0;
    if (!board_.cpu().read_memory(pc, &word, 4))
        return "???????? (not memory)";
    std::snprintf(text, sizeof text, "%08x ", word);
    return text + disassemble_arm(word, pc);
}

void ExecTrace::write_last(const std::uint32_t* now)
{
    const Traced traced = *last_;
    last_.reset();
    // Thumb or ARM is read from the CPSR before the instruction, since a BX may have changed the
    // state by now.
    const bool thumb = traced.regs[16] & FLAG_T;
    std::string changes;
    for (int n = 0; n < REGISTERS; ++n) {
        // The pc moves on by itself: it is shown when the instruction jumped.
        const bool moved_on = n == 15 && (now[15] == traced.pc + (thumb ? 2 : 4) || now[15] == traced.pc);
        if (now[n] == traced.regs[n] || moved_on)
            continue;
        char change[24];
        std::snprintf(change, sizeof change, " %s=0x%08x", NAMES[n], now[n]);
        changes += change;
    }
    file_.print("%llu 0x%08x %s %s |%s\n", static_cast<unsigned long long>(traced.when), traced.pc,
        symbols_.describe(traced.pc).c_str(), instruction_text(traced.pc, thumb).c_str(), changes.c_str());
}

// Passes of a loop that idle skipping counted without running them, between the previous
// instruction and this one at `pc`.
void ExecTrace::skipped(std::uint32_t pc, std::uint64_t instructions)
{
    // Tests whether the gap overlaps the time window, where traced() would look at its end alone:
    // with from at 1000, a gap from 900 to 1200 is reported.
    if (pc < limits_.start || pc > limits_.end || previous_time_ >= limits_.to || board_.now() < limits_.from)
        return;
    file_.print("%llu skipped %llu instructions of a waiting loop (idle skipping counted them without "
                "running them)\n",
        static_cast<unsigned long long>(board_.now()), static_cast<unsigned long long>(instructions));
}

// The instruction before an exception entry ends with the state before it: at an
// interrupt the core may have entered it already, so the PC and CPSR come from the entry,
// and the banked registers, which now read the new mode's, are left out.
void ExecTrace::entered(const ExceptionEntry& entry)
{
    if (last_) {
        std::uint32_t now[REGISTERS];
        snapshot(now);
        now[15] = entry.pc;
        now[16] = entry.cpsr;
        // r8 to r14 is the widest bank, that of FIQ. Taking them from the snapshot makes them
        // compare equal, so write_last() shows no change.
        if ((board_.cpu().cpsr() & MODE_MASK) != (entry.cpsr & MODE_MASK)) {
            for (int n = 8; n <= 14; ++n)
                now[n] = last_->regs[n];
        }
        write_last(now);
    }
    if (!traced(entry.pc))
        return;
    file_.print("%llu exception %s at 0x%08x %s, vector 0x%02x\n",
        static_cast<unsigned long long>(entry.when), exception_name(entry.vector), entry.pc,
        symbols_.describe(entry.pc).c_str(), entry.vector);
}

void ExecTrace::finish()
{
    // No later call would write the held line. A second call finds last_ empty and does nothing.
    if (!last_)
        return;
    std::uint32_t now[REGISTERS];
    snapshot(now);
    write_last(now);
}

} // namespace board::debug
