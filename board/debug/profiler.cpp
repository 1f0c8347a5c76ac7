/*
 * Attributes clock cycles to call stacks. Both event handlers, entered() and instruction(), first
 * call charge(), so the time that has passed goes to the stack as it was, and only then change
 * stack_ and rebuild key_, its cached text. The sums in folded_ feed all the reports, so finish()
 * must run before them to count the last stretch.
 */
#include "profiler.h"

#include <algorithm>
#include <set>
#include <sstream>

namespace board::debug {

namespace {
constexpr std::uint32_t MODE_MASK = 0x1f;

// The instructions that call: BL, and BX or MOV to PC (after "mov lr, pc").
bool is_call_instruction(std::uint32_t word)
{
    // The masks drop the condition field, so conditional forms count too, and the register:
    // 0xe12fff13 (bx r3) becomes 0x012fff10.
    return (word & 0x0f000000) == 0x0b000000 || (word & 0x0ffffff0) == 0x012fff10
        || (word & 0x0ffff000) == 0x01a0f000;
}
} // namespace

Profiler::Profiler(Board& board, const Symbolizer& symbols)
    : board_(board)
    , symbols_(symbols)
    , charged_to_(board.now())
{
    board_.add_exception_listener([this](const ExceptionEntry& entry) { entered(entry); });
    board_.add_flow_observer(*this);
}

std::string Profiler::function_name(std::uint32_t pc) const
{
    auto place = symbols_.find(pc);
    if (place)
        return *place->name;
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", pc);
    return text;
}

// Must follow each change to stack_, or charge() would book cycles under the old key.
void Profiler::stack_changed()
{
    key_.clear();
    for (const Frame& frame : stack_) {
        if (!key_.empty())
            key_ += ';';
        key_ += frame.name;
    }
}

void Profiler::charge()
{
    Cycles now = board_.now();
    if (now > charged_to_ && !key_.empty())
        folded_[key_] += now - charged_to_;
    else if (now > charged_to_)
        folded_["[start]"] += now - charged_to_;
    charged_to_ = now;
}

// Finds the innermost frame that can be returned from, skipping those with return address 0. The
// pointer goes into stack_ and is invalid once the stack changes.
const Profiler::Frame* Profiler::frame_with_return() const
{
    for (auto it = stack_.rbegin(); it != stack_.rend(); ++it) {
        if (it->return_address != 0)
            return &*it;
    }
    return nullptr;
}

// Pushes two frames: a marker holding the resume address and mode, and above it the handler's
// function without a return address. Reaching the resume address later removes both. Vector 0x10
// without a source is named "[exception:0x10]".
void Profiler::entered(const ExceptionEntry& entry)
{
    charge();
    std::string marker = entry.vector == 0x1c ? "[FIQ" : entry.vector >= 0x18 ? "[IRQ" : "[exception";
    if (entry.source >= 0) {
        marker += ':';
        marker += interrupt_source_name(entry.source);
    } else if (entry.vector < 0x18) {
        char text[16];
        std::snprintf(text, sizeof text, ":0x%02x", entry.vector);
        marker += text;
    }
    marker += ']';
    stack_.push_back({ marker, entry.resume_pc, entry.cpsr & MODE_MASK, true, previous_pc_ });
    stack_.push_back({ function_name(entry.vector), 0, 0, false, 0 });
    stack_changed();
    // With the vector as previous PC, the handler's first instruction is not taken for another
    // function entry.
    previous_pc_ = entry.vector;
    started_ = true;
}

void Profiler::instruction(std::uint32_t pc)
{
    charge();
    bool changed = false;
    if (!started_) {
        stack_.push_back({ function_name(pc), 0, 0, false, 0 });
        started_ = changed = true;
    }
    // A return: the core reached the address a call (or an exception) left. A handler may
    // return to where a function's own return was about to land, so both go.
    while (const Frame* frame = frame_with_return()) {
        if (frame->return_address != pc
            || (frame->marker && (board_.cpu().cpsr() & MODE_MASK) != frame->mode))
            break;
        if (frame->marker)
            previous_pc_ = frame->previous_pc; // the flow goes on as if never interrupted
        // Cuts the stack at the frame found, dropping it and everything above: a marker at index 1
        // leaves one frame.
        stack_.resize(static_cast<std::size_t>(frame - stack_.data()));
        changed = true;
    }
    auto place = symbols_.find(pc);
    if (place && place->offset == 0 && pc != previous_pc_) {
        // A BL at 0x0c000100 leaves LR at 0x0c000104, which is previous_pc_ + 4. LR alone may
        // match by chance, so the previous instruction must also be one that can call.
        std::uint32_t lr = board_.cpu().reg(14), word = 0;
        if (lr == previous_pc_ + 4 && board_.cpu().read_memory(previous_pc_, &word, 4)
            && is_call_instruction(word)) {
            stack_.push_back({ *place->name, lr, 0, false, 0 }); // a call
        } else if (!stack_.empty()) {
            stack_.back().name = *place->name; // a jump in (tail call, or a handler's start)
        }
        changed = true;
    }
    // Happens when an exception was the first event: its return removes the marker at the bottom.
    if (stack_.empty()) {
        stack_.push_back({ function_name(pc), 0, 0, false, 0 });
        changed = true;
    }
    if (changed)
        stack_changed();
    previous_pc_ = pc;
}

void Profiler::finish()
{
    charge();
}

Cycles Profiler::total() const
{
    Cycles sum = 0;
    for (const auto& [stack, cycles] : folded_)
        sum += cycles;
    return sum;
}

std::string Profiler::folded() const
{
    std::ostringstream out;
    for (const auto& [stack, cycles] : folded_)
        out << stack << ' ' << cycles << '\n';
    return out.str();
}

std::vector<Profiler::Row> Profiler::top(std::size_t count, bool by_inclusive) const
{
    std::map<std::string, Row> rows;
    for (const auto& [stack, cycles] : folded_) {
        std::set<std::string> seen;
        std::size_t start = 0;
        std::string leaf;
        while (start <= stack.size()) {
            std::size_t end = stack.find(';', start);
            if (end == std::string::npos)
                end = stack.size();
            leaf = stack.substr(start, end - start);
            // A function counts once per stack, so recursion does not inflate its inclusive time:
            // "a;b;a 10" adds 10 to a, not 20. The last name alone gets the exclusive cycles.
            if (seen.insert(leaf).second) {
                rows[leaf].function = leaf;
                rows[leaf].inclusive += cycles;
            }
            start = end + 1;
        }
        rows[leaf].exclusive += cycles;
    }
    std::vector<Row> out;
    for (auto& [name, row] : rows) {
        // Bracketed markers are not functions and get no row, though their cycles stay in the
        // total that the percentages use.
        if (row.function.front() != '[')
            out.push_back(row);
    }
    std::sort(out.begin(), out.end(), [by_inclusive](const Row& a, const Row& b) {
        Cycles x = by_inclusive ? a.inclusive : a.exclusive, y = by_inclusive ? b.inclusive : b.exclusive;
        return x != y ? x > y : a.function < b.function;
    });
    if (out.size() > count)
        out.resize(count);
    return out;
}

std::string Profiler::table(std::size_t count) const
{
    // At least 1, so that an empty profile does not divide by zero.
    const double all = static_cast<double>(std::max<Cycles>(total(), 1));
    std::ostringstream out;
    char line[160];
    for (bool inclusive : { false, true }) {
        std::snprintf(line, sizeof line, "profile: top %zu functions by %s cycles (of %llu)\n", count,
            inclusive ? "inclusive" : "exclusive", static_cast<unsigned long long>(total()));
        out << line;
        for (const Row& row : top(count, inclusive)) {
            Cycles cycles = inclusive ? row.inclusive : row.exclusive;
            std::snprintf(line, sizeof line, "  %14llu %6.2f%%  %s\n",
                static_cast<unsigned long long>(cycles), 100.0 * static_cast<double>(cycles) / all,
                row.function.c_str());
            out << line;
        }
    }
    return out.str();
}

} // namespace board::debug
