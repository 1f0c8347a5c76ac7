/*
 * Turns the state of the board and its core into plain text, where each line ends in a newline.
 * Small helpers format one line or group apiece, and the three public functions join them. Only
 * banked_registers() sets a core register: it writes CPSR to bring each bank into view and then
 * puts it back.
 */
#include "board_report.h"

#include <cstdio>

namespace board::debug {

namespace {

constexpr std::uint32_t MODE_MASK = 0x1f, FLAG_T = 1u << 5, FLAG_F = 1u << 6, FLAG_I = 1u << 7;
constexpr int INTERRUPT_SOURCES = 26;
// Bit 26 lies just above the source bits 0 to 25, so sources() never lists it.
constexpr std::uint32_t GLOBAL_MASK_BIT = 1u << 26;

const char* mode_name(std::uint32_t mode)
{
    switch (mode) {
    case Cpu::USR: return "USR";
    case Cpu::FIQ: return "FIQ";
    case Cpu::IRQ: return "IRQ";
    case Cpu::SVC: return "SVC";
    case Cpu::ABT: return "ABT";
    case Cpu::UND: return "UND";
    case Cpu::SYS: return "SYS";
    default: return "?";
    }
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

// The names of the sources whose bits are set, or "none".
std::string sources(std::uint32_t bits)
{
    std::string text;
    for (int bit = 0; bit < INTERRUPT_SOURCES; ++bit) {
        if (bits & (1u << bit))
            text += std::string(text.empty() ? "" : " ") + interrupt_source_name(bit);
    }
    return text.empty() ? "none" : text;
}

std::string core_line(const Board& board)
{
    const std::uint32_t cpsr = board.cpsr();
    return std::string("core: ") + mode_name(cpsr & MODE_MASK) + " mode, "
        + ((cpsr & FLAG_T) ? "Thumb" : "ARM") + ", IRQ " + ((cpsr & FLAG_I) ? "masked" : "enabled") + ", FIQ "
        + ((cpsr & FLAG_F) ? "masked" : "enabled") + ", pc " + hex(board.pc()) + ", cpsr " + hex(cpsr) + "\n";
}

std::string interrupt_lines(Board& board)
{
    InterruptController& intc = board.interrupt_controller();
    const int in_service = intc.irq_in_service();
    // The global bit overrides the others: with it set the line says none, even where a pending
    // source has its own mask bit clear.
    const bool all_masked = intc.mask() & GLOBAL_MASK_BIT;
    return "interrupts pending: " + sources(intc.pending()) + "\nof them unmasked: "
        + (all_masked ? std::string("none (INTMSK's global bit is set)")
                      : sources(intc.pending() & ~intc.mask()))
        + "\nIRQ in service: " + (in_service >= 0 ? interrupt_source_name(in_service) : "none") + "\n";
}

std::string device_line(const Board& board, const Device& device)
{
    char text[160];
    const std::uint32_t gate = device.clock_gate();
    // The window is shown with its last address, hence the minus one: base 0x1000 and size 0x100
    // print as 0x00001000-0x000010ff. A gate of 0 is handled first, so clock_on() is not asked
    // about it.
    std::snprintf(text, sizeof text, "  %-24s 0x%08x-0x%08x %s\n", device.name().c_str(), device.base(),
        device.base() + device.size() - 1,
        gate == 0                  ? "always clocked"
            : board.clock_on(gate) ? "clock on"
                                   : "clock off");
    return text;
}

// One mode's banked registers: R8-R12 for FIQ and for the others (shown with USR), R13,
// R14 and, in the exception modes, SPSR.
std::string bank_line(Cpu& cpu, std::uint32_t mode)
{
    std::string text = std::string(mode == Cpu::USR ? "USR/SYS" : mode_name(mode)) + ":";
    if (mode == Cpu::USR || mode == Cpu::FIQ) {
        for (int n = 8; n <= 12; ++n)
            text += " r" + std::to_string(n) + " " + hex(cpu.reg(n));
    }
    text += " sp " + hex(cpu.reg(13)) + " lr " + hex(cpu.reg(14));
    if (mode != Cpu::USR)
        text += " spsr " + hex(cpu.spsr());
    return text + "\n";
}

} // namespace

std::string time_report(const Board& board)
{
    char text[128];
    std::snprintf(text, sizeof text, "virtual %.6f s (%llu cycles), %llu instructions\n",
        board.seconds_from_cycles(board.now()), static_cast<unsigned long long>(board.now()),
        static_cast<unsigned long long>(board.instructions()));
    return text;
}

std::string info_report(Board& board)
{
    std::string text = core_line(board) + interrupt_lines(board) + "devices:\n";
    for (const Device* device : board.bus().devices())
        text += device_line(board, *device);
    return text;
}

std::string banked_registers(Cpu& cpu)
{
    const std::uint32_t cpsr = cpu.cpsr();
    std::string text
        = std::string("current mode ") + mode_name(cpsr & MODE_MASK) + ", cpsr " + hex(cpsr) + "\n";
    // SYS is left out because it shares the registers of USR.
    for (std::uint32_t mode : { Cpu::USR, Cpu::FIQ, Cpu::IRQ, Cpu::SVC, Cpu::ABT, Cpu::UND }) {
        // Only the mode bits change; the flags, T and the interrupt masks stay as they were.
        cpu.set_cpsr((cpsr & ~MODE_MASK) | mode);
        text += bank_line(cpu, mode);
    }
    // Without this the core would go on in UND, the last mode visited.
    cpu.set_cpsr(cpsr);
    return text;
}

} // namespace board::debug
