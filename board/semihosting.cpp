/*
 * Serves a program's semihosting calls by reading its registers and memory through the Cpu.
 * serve() recognises the call, then either ends the program through exit() or puts the result of
 * perform() in r0 and steps past the SWI. Text reaches the host only through emit(), and failed
 * reads are told to the report handler.
 */
#include "semihosting.h"

#include <cstdio>
#include <vector>

#include "board/core/cpu.h"
#include "board/core/registers.h"

namespace board {

namespace {

constexpr std::uint32_t ARM_SWI_NUMBER = 0x123456, THUMB_SWI_NUMBER = 0xab;
constexpr std::uint32_t SYS_WRITEC = 0x03, SYS_WRITE0 = 0x04, SYS_WRITE = 0x05, SYS_EXIT = 0x18,
                        SYS_EXIT_EXTENDED = 0x20;
constexpr std::uint32_t ADP_STOPPED_APPLICATION_EXIT = 0x20026;
constexpr std::uint32_t FAILED = 0xffffffff; // -1 in r0
constexpr int STDOUT_HANDLE = 1, STDERR_HANDLE = 2;

void write_to_host(int handle, const std::string& bytes)
{
    std::FILE* stream = handle == STDERR_HANDLE ? stderr : stdout;
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    // Flushed at once, so the program's text appears even when no newline ends it.
    std::fflush(stream);
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", value);
    return text;
}

} // namespace

Semihosting::Semihosting(Cpu& cpu, Report report)
    : cpu_(cpu)
    , report_(std::move(report))
    , output_(write_to_host)
{
}

bool Semihosting::serve(std::uint32_t swi_pc)
{
    const std::optional<std::uint32_t> operation = operation_at(swi_pc);
    if (!operation)
        return false;
    const bool thumb = (cpu_.cpsr() & arm::FLAG_T) != 0;
    const std::uint32_t argument = cpu_.reg(1);
    if (*operation == SYS_EXIT || *operation == SYS_EXIT_EXTENDED) {
        exit(*operation, argument);
        // Set after the exit handler has run, so the core is left on the SWI whatever the handler
        // did to the PC.
        cpu_.set_reg(15, swi_pc);
        return true;
    }
    cpu_.set_reg(0, perform(*operation, argument));
    // Steps over the SWI by its size: 2 bytes in Thumb state, 4 in ARM state.
    cpu_.set_reg(15, swi_pc + (thumb ? 2 : 4));
    return true;
}

// The operation in r0 when the SWI carries the semihosting number in its comment field.
std::optional<std::uint32_t> Semihosting::operation_at(std::uint32_t swi_pc) const
{
    if (cpu_.cpsr() & arm::FLAG_T) {
        std::uint8_t half[2];
        // The comment field of a Thumb SWI is its low byte, which little-endian memory holds
        // first: 0xdfab is stored as ab df.
        if (!cpu_.read_memory(swi_pc, half, 2) || half[0] != THUMB_SWI_NUMBER)
            return std::nullopt;
    } else {
        const std::optional<std::uint32_t> instruction = word_at(swi_pc);
        // The mask drops the condition and opcode bits, so 0xef123456 leaves 0x123456.
        if (!instruction || (*instruction & 0x00ffffff) != ARM_SWI_NUMBER)
            return std::nullopt;
    }
    return cpu_.reg(0);
}

std::uint32_t Semihosting::perform(std::uint32_t operation, std::uint32_t argument)
{
    switch (operation) {
    case SYS_WRITEC: write_char(argument); return 0;
    case SYS_WRITE0: write_string(argument); return 0;
    case SYS_WRITE: return write(argument);
    default:
        char text[96];
        std::snprintf(
            text, sizeof text, "semihosting: operation 0x%02x is not served; it returns -1", operation);
        report_(text);
        return FAILED;
    }
}

void Semihosting::emit(int handle, const std::string& bytes)
{
    // Only the output is dropped when muted; the operation still reads memory and returns its
    // result as usual.
    if (!muted_)
        output_(handle, bytes);
}

void Semihosting::write_char(std::uint32_t address)
{
    char byte;
    if (!cpu_.read_memory(address, &byte, 1))
        return outside("SYS_WRITEC", address);
    emit(STDOUT_HANDLE, std::string(1, byte));
}

void Semihosting::write_string(std::uint32_t address)
{
    std::string text;
    for (std::uint32_t at = address;; ++at) {
        char byte;
        if (!cpu_.read_memory(at, &byte, 1)) {
            // What was read before the string left memory is still written, and then the failing
            // address is reported.
            emit(STDOUT_HANDLE, text);
            return outside("SYS_WRITE0", at);
        }
        if (byte == 0)
            break;
        text += byte;
    }
    emit(STDOUT_HANDLE, text);
}

// The block holds the handle, the address of the bytes and their count; the result is the
// count of bytes not written.
std::uint32_t Semihosting::write(std::uint32_t block)
{
    const std::optional<std::uint32_t> handle = word_at(block), data = word_at(block + 4),
                                       length = word_at(block + 8);
    // With no readable length there is no count of unwritten bytes to return, hence -1.
    if (!handle || !data || !length) {
        outside("SYS_WRITE", block);
        return FAILED;
    }
    if (*handle != STDOUT_HANDLE && *handle != STDERR_HANDLE) {
        report_("semihosting: SYS_WRITE to handle " + std::to_string(*handle)
            + ", which is not open (1 is standard output, 2 standard error)");
        // Returning the full length says that nothing was written: 10 bytes sent to handle 3
        // return 10.
        return *length;
    }
    std::string bytes(*length, '\0');
    if (!cpu_.read_memory(*data, bytes.data(), bytes.size())) {
        outside("SYS_WRITE", *data);
        return *length;
    }
    emit(static_cast<int>(*handle), bytes);
    return 0;
}

// SYS_EXIT holds the reason in r1; SYS_EXIT_EXTENDED points r1 at {reason, subcode}. An
// application's exit ends with its status (the subcode, or 0); any other reason with 1.
void Semihosting::exit(std::uint32_t operation, std::uint32_t argument)
{
    std::uint32_t reason = argument, subcode = 0;
    if (operation == SYS_EXIT_EXTENDED) {
        const std::optional<std::uint32_t> first = word_at(argument), second = word_at(argument + 4);
        if (!first || !second) {
            outside("SYS_EXIT_EXTENDED", argument);
            // An unreadable block gets a reason other than an application exit, so it ends with
            // status 1 below.
            reason = 0;
        } else {
            reason = *first;
            subcode = *second;
        }
    }
    // The block {0x20026, 3} ends with status 3. Plain SYS_EXIT with 0x20026 leaves the subcode at
    // 0 and so ends with status 0.
    int status = static_cast<int>(subcode);
    if (reason != ADP_STOPPED_APPLICATION_EXIT) {
        report_("semihosting: the program stopped for reason " + hex(reason)
            + ", not ADP_Stopped_ApplicationExit (0x00020026): exit status 1");
        status = 1;
    }
    // Recorded before the handler is called, so the handler can already read it, and kept even
    // when no handler is set.
    exit_status_ = status;
    if (exit_)
        exit_(status);
}

std::optional<std::uint32_t> Semihosting::word_at(std::uint32_t address) const
{
    std::uint8_t b[4];
    if (!cpu_.read_memory(address, b, 4))
        return std::nullopt;
    // Built from single bytes, so the result does not depend on the host's byte order.
    return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}

void Semihosting::outside(const char* operation, std::uint32_t address)
{
    report_(std::string("semihosting: ") + operation + " reads outside memory at " + hex(address));
}

} // namespace board
