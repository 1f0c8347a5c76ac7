/*
 * Turns one ARM or Thumb instruction into assembler text, using nothing but its bits, its address
 * and constant tables. disassemble_arm() and disassemble_thumb() pick a format from the fixed
 * bits, and a helper for the format cuts out the fields with bits() and bit() and joins the names.
 * The address matters only for branch targets and Thumb's PC-relative loads, where the PC reads as
 * two instructions ahead. The ARM formats overlap, so the order of the tests there matters.
 */
#include "disassembler.h"

#include <cstdio>

namespace board::debug {

namespace {

// Indexed by the four-bit condition field; 14 means always and so has no suffix.
const char* const CONDITIONS[16]
    = { "eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le", "", "nv" };
const char* const REGISTERS[16]
    = { "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "sp", "lr", "pc" };
const char* const DATA_OPS[16] = { "and", "eor", "sub", "rsb", "add", "adc", "sbc", "rsc", "tst", "teq",
    "cmp", "cmn", "orr", "mov", "bic", "mvn" };
const char* const SHIFTS[4] = { "lsl", "lsr", "asr", "ror" };

// Takes the field from `high` down to `low`, both included, and moves it to bit 0. For bits 11 to
// 8 the mask is (2 << 3) - 1 = 15. Starting from 2 keeps the shift count at 31 or less, so a full
// 32-bit field works too: 2u << 31 wraps to 0, and minus 1 sets every bit.
std::uint32_t bits(std::uint32_t word, int high, int low)
{
    return (word >> low) & ((2u << (high - low)) - 1);
}

bool bit(std::uint32_t word, int n)
{
    return (word >> n) & 1;
}

std::string reg(std::uint32_t n)
{
    return REGISTERS[n & 15];
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string immediate(std::uint32_t value)
{
    return "#" + hex(value);
}

std::string signed_immediate(bool add, std::uint32_t value)
{
    return std::string("#") + (add ? "" : "-") + hex(value);
}

// "{r0, r4-r7, lr}"
std::string register_list(std::uint32_t list)
{
    std::string text;
    for (int n = 0; n < 16; ++n) {
        if (!bit(list, n))
            continue;
        // Finds the end of the run of set bits that starts here. 0x40f1 gives r0, then r4-r7, then
        // lr; a run of just two is written with a comma, as in r4, r5.
        int last = n;
        while (last + 1 < 16 && bit(list, last + 1))
            ++last;
        text += (text.empty() ? "" : ", ") + reg(n);
        if (last > n)
            text += (last == n + 1 ? ", " : "-") + reg(last);
        n = last;
    }
    return "{" + text + "}";
}

// ARM: the shifter operand of a data-processing instruction.
std::string shifter_operand(std::uint32_t w)
{
    if (bit(w, 25)) {
        const std::uint32_t rotate = bits(w, 11, 8) * 2, value = bits(w, 7, 0);
        // The operand is an eight-bit value rotated right by twice the four-bit field: field 4 and
        // value 0xff give 0xff000000. Zero rotation is split off because a shift by 32 is
        // undefined in C++.
        return immediate(rotate == 0 ? value : (value >> rotate) | (value << (32 - rotate)));
    }
    std::string text = reg(bits(w, 3, 0));
    const std::uint32_t type = bits(w, 6, 5);
    if (bit(w, 4))
        return text + ", " + SHIFTS[type] + " " + reg(bits(w, 11, 8));
    const std::uint32_t amount = bits(w, 11, 7);
    if (amount == 0 && type == 0)
        return text;
    // A zero amount means something else for each type: no shift for lsl, rrx for ror, and 32 for
    // lsr and asr.
    if (amount == 0 && type == 3)
        return text + ", rrx";
    return text + ", " + SHIFTS[type] + " #" + std::to_string(amount == 0 ? 32 : amount);
}

std::string data_processing(std::uint32_t w, const std::string& cond)
{
    const std::uint32_t op = bits(w, 24, 21);
    // Compares have no destination and always set the flags, so they get no "s"; moves have no
    // first operand.
    const bool compare = op >= 8 && op <= 11, move = op == 13 || op == 15;
    std::string text = std::string(DATA_OPS[op]) + cond + (bit(w, 20) && !compare ? "s" : "") + " ";
    if (compare)
        return text + reg(bits(w, 19, 16)) + ", " + shifter_operand(w);
    text += reg(bits(w, 15, 12)) + ", ";
    if (!move)
        text += reg(bits(w, 19, 16)) + ", ";
    return text + shifter_operand(w);
}

// "[rn, offset]{!}" or "[rn], offset" for the transfers.
std::string address_mode(std::uint32_t w, const std::string& offset, bool zero)
{
    const std::string base = "[" + reg(bits(w, 19, 16));
    // Bit 24 clear is post-indexing, which always writes the base back, so no "!" is printed.
    if (!bit(w, 24))
        return base + "], " + offset;
    if (zero)
        return base + "]" + (bit(w, 21) ? "!" : "");
    return base + ", " + offset + "]" + (bit(w, 21) ? "!" : "");
}

std::string single_transfer(std::uint32_t w, const std::string& cond)
{
    // Since post-indexing already implies write-back, bit 21 there selects a user-mode access
    // instead, printed as "t".
    std::string text = std::string(bit(w, 20) ? "ldr" : "str") + cond + (bit(w, 22) ? "b" : "")
        + (!bit(w, 24) && bit(w, 21) ? "t" : "") + " " + reg(bits(w, 15, 12)) + ", ";
    const bool add = bit(w, 23);
    // Here a clear bit 25 means an immediate offset, the reverse of data processing.
    if (!bit(w, 25))
        return text + address_mode(w, signed_immediate(add, bits(w, 11, 0)), bits(w, 11, 0) == 0);
    std::string offset = std::string(add ? "" : "-") + reg(bits(w, 3, 0));
    const std::uint32_t amount = bits(w, 11, 7), type = bits(w, 6, 5);
    if (amount != 0 || type != 0)
        offset += std::string(", ") + SHIFTS[type] + " #" + std::to_string(amount == 0 ? 32 : amount);
    return text + address_mode(w, offset, false);
}

std::string halfword_transfer(std::uint32_t w, const std::string& cond)
{
    static const char* const KINDS[4] = { "swp", "h", "sb", "sh" };
    std::string text = std::string(bit(w, 20) ? "ldr" : "str") + cond + KINDS[bits(w, 6, 5)] + " "
        + reg(bits(w, 15, 12)) + ", ";
    const bool add = bit(w, 23);
    if (bit(w, 22)) {
        // The eight-bit offset is split around the fixed bits: nibbles 1 and 4 make 0x14.
        const std::uint32_t offset = bits(w, 11, 8) << 4 | bits(w, 3, 0);
        return text + address_mode(w, signed_immediate(add, offset), offset == 0);
    }
    return text + address_mode(w, std::string(add ? "" : "-") + reg(bits(w, 3, 0)), false);
}

std::string multiply(std::uint32_t w, const std::string& cond)
{
    const std::string s = bit(w, 20) ? "s" : "";
    const std::string rm = reg(bits(w, 3, 0)), rs = reg(bits(w, 11, 8));
    // Long multiplies hold the low half of the result in bits 15 to 12 and the high half in bits
    // 19 to 16; the text names the low one first.
    if (bit(w, 23)) {
        static const char* const LONG[4] = { "umull", "umlal", "smull", "smlal" };
        return std::string(LONG[bits(w, 22, 21)]) + cond + s + " " + reg(bits(w, 15, 12)) + ", "
            + reg(bits(w, 19, 16)) + ", " + rm + ", " + rs;
    }
    const std::string rd = reg(bits(w, 19, 16));
    if (bit(w, 21))
        return "mla" + cond + s + " " + rd + ", " + rm + ", " + rs + ", " + reg(bits(w, 15, 12));
    return "mul" + cond + s + " " + rd + ", " + rm + ", " + rs;
}

std::string status_transfer(std::uint32_t w, const std::string& cond)
{
    const std::string psr = bit(w, 22) ? "spsr" : "cpsr";
    if (!bit(w, 21))
        return "mrs" + cond + " " + reg(bits(w, 15, 12)) + ", " + psr;
    // Bits 16 to 19 choose which PSR bytes are written, lowest first: a mask of 9 gives _cf.
    std::string fields = "_";
    for (int n = 0; n < 4; ++n) {
        if (bit(w, 16 + n))
            fields += "cxsf"[n];
    }
    return "msr" + cond + " " + psr + fields + ", " + (bit(w, 25) ? shifter_operand(w) : reg(bits(w, 3, 0)));
}

std::string block_transfer(std::uint32_t w, const std::string& cond)
{
    static const char* const MODES[4] = { "da", "ia", "db", "ib" };
    return std::string(bit(w, 20) ? "ldm" : "stm") + cond + MODES[bits(w, 24, 23)] + " "
        + reg(bits(w, 19, 16)) + (bit(w, 21) ? "!" : "") + ", " + register_list(bits(w, 15, 0))
        + (bit(w, 22) ? "^" : "");
}

std::string branch(std::uint32_t w, std::uint32_t address, const std::string& cond)
{
    // Shifting left by 8 and arithmetically right by 6 sign-extends the 24-bit word offset and
    // multiplies it by 4. For 0xeafffffe that is -8, which cancels the 8 that the PC runs ahead,
    // so the branch targets itself.
    const std::int32_t offset = static_cast<std::int32_t>(w << 8) >> 6;
    return std::string(bit(w, 24) ? "bl" : "b") + cond + " " + hex(address + 8 + offset);
}

// Thumb formats, by their leading bits.
std::string thumb_shift_or_add(std::uint16_t h)
{
    const std::string rd = reg(bits(h, 2, 0)), rs = reg(bits(h, 5, 3));
    if (bits(h, 12, 11) != 3)
        return std::string(SHIFTS[bits(h, 12, 11)]) + "s " + rd + ", " + rs + ", #"
            + std::to_string(bits(h, 10, 6));
    const std::string operand = bit(h, 10) ? immediate(bits(h, 8, 6)) : reg(bits(h, 8, 6));
    return std::string(bit(h, 9) ? "subs " : "adds ") + rd + ", " + rs + ", " + operand;
}

std::string thumb_immediate(std::uint16_t h)
{
    static const char* const OPS[4] = { "movs", "cmp", "adds", "subs" };
    return std::string(OPS[bits(h, 12, 11)]) + " " + reg(bits(h, 10, 8)) + ", " + immediate(bits(h, 7, 0));
}

std::string thumb_alu(std::uint16_t h)
{
    static const char* const OPS[16] = { "ands", "eors", "lsls", "lsrs", "asrs", "adcs", "sbcs", "rors",
        "tst", "negs", "cmp", "cmn", "orrs", "muls", "bics", "mvns" };
    return std::string(OPS[bits(h, 9, 6)]) + " " + reg(bits(h, 2, 0)) + ", " + reg(bits(h, 5, 3));
}

std::string thumb_high_registers(std::uint16_t h)
{
    // Bit 7 is the top bit of rd, and rs has its own in bit 6, so both can name r0 to pc: 0x4770
    // gives bx lr.
    const std::string rd = reg(bits(h, 2, 0) | bit(h, 7) << 3), rs = reg(bits(h, 6, 3));
    switch (bits(h, 9, 8)) {
    case 0: return "add " + rd + ", " + rs;
    case 1: return "cmp " + rd + ", " + rs;
    case 2: return "mov " + rd + ", " + rs;
    default: return "bx " + rs;
    }
}

std::string thumb_register_offset(std::uint16_t h)
{
    static const char* const PLAIN[4] = { "str", "strb", "ldr", "ldrb" };
    static const char* const SIGNED[4] = { "strh", "ldrsb", "ldrh", "ldrsh" };
    const char* op = bit(h, 9) ? SIGNED[bits(h, 11, 10)] : PLAIN[bits(h, 11, 10)];
    return std::string(op) + " " + reg(bits(h, 2, 0)) + ", [" + reg(bits(h, 5, 3)) + ", " + reg(bits(h, 8, 6))
        + "]";
}

std::string thumb_immediate_offset(std::uint16_t h)
{
    const bool byte = bit(h, 12), halfword = bits(h, 15, 12) == 8;
    // The offset field counts units of the access size: 3 means 12 bytes for a word, 6 for a
    // halfword and 3 for a byte.
    const std::uint32_t scale = halfword ? 2 : byte ? 1 : 4;
    const char* op = halfword ? (bit(h, 11) ? "ldrh" : "strh")
        : byte                ? (bit(h, 11) ? "ldrb" : "strb")
                              : (bit(h, 11) ? "ldr" : "str");
    return std::string(op) + " " + reg(bits(h, 2, 0)) + ", [" + reg(bits(h, 5, 3)) + ", "
        + immediate(bits(h, 10, 6) * scale) + "]";
}

std::string thumb_misc(std::uint16_t h)
{
    if (bits(h, 11, 8) == 0)
        return std::string(bit(h, 7) ? "sub" : "add") + " sp, " + immediate(bits(h, 6, 0) * 4);
    if (bits(h, 10, 9) == 2) {
        std::uint32_t list = bits(h, 7, 0);
        // The extra bit stands for lr in a push and pc in a pop: 0xb510 is push {r4, lr}.
        if (bit(h, 8))
            list |= 1u << (bit(h, 11) ? 15 : 14);
        return std::string(bit(h, 11) ? "pop " : "push ") + register_list(list);
    }
    return "undefined";
}

std::string thumb_branches(std::uint16_t h, std::uint32_t address)
{
    const std::uint32_t top = bits(h, 15, 11);
    // The lowest bit of `top` is already part of the condition, so both values lead here;
    // conditions 15 and 14 are not branches and are taken out first.
    if (top == 0x1a || top == 0x1b) {
        const std::uint32_t cond = bits(h, 11, 8);
        if (cond == 15)
            return "swi " + immediate(bits(h, 7, 0));
        if (cond == 14)
            return "undefined";
        // Sign-extends the low eight bits and doubles them: 0xd0fe gives -4, a branch to itself
        // once the 4 is added.
        const std::int32_t offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(h) << 24) >> 23;
        return std::string("b") + CONDITIONS[cond] + " " + hex(address + 4 + offset);
    }
    if (top == 0x1c) {
        const std::int32_t offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(h) << 21) >> 20;
        return "b " + hex(address + 4 + offset);
    }
    // Thumb's bl is two halfwords and each is decoded alone, so neither can show the final target.
    // This half carries the upper 11 bits of the offset, sign-extended and multiplied by 4096:
    // 0xf7ff gives -4096.
    if (top == 0x1e) {
        const std::int32_t offset = static_cast<std::int32_t>(static_cast<std::uint32_t>(h) << 21) >> 9;
        return "bl (first half: lr = pc + " + std::to_string(offset) + ")";
    }
    if (top == 0x1f)
        return "bl (second half: pc = lr + " + hex(bits(h, 10, 0) * 2) + ")";
    return "undefined";
}

} // namespace

std::string disassemble_arm(std::uint32_t w, std::uint32_t address)
{
    const std::string cond = CONDITIONS[bits(w, 31, 28)];
    // Must come before the switch, which would take it for data processing.
    if ((w & 0x0ffffff0) == 0x012fff10)
        return "bx" + cond + " " + reg(bits(w, 3, 0));
    if ((w & 0x0f0000f0) == 0x00000090 && !bit(w, 24))
        return multiply(w, cond);
    if ((w & 0x0fb00ff0) == 0x01000090)
        return std::string("swp") + cond + (bit(w, 22) ? "b" : "") + " " + reg(bits(w, 15, 12)) + ", "
            + reg(bits(w, 3, 0)) + ", [" + reg(bits(w, 19, 16)) + "]";
    // Data processing with a register operand never has bits 7 and 4 both set, which tells these
    // apart from it. Multiplies and swp match this mask too, so they must be tested first.
    if ((w & 0x0e000090) == 0x00000090)
        return halfword_transfer(w, cond);
    // These are the compare opcodes with bit 20 clear; left to the switch they would print as tst,
    // teq, cmp or cmn.
    if ((w & 0x0fbf0fff) == 0x010f0000 || (w & 0x0fb0fff0) == 0x0120f000 || (w & 0x0fb0f000) == 0x0320f000)
        return status_transfer(w, cond);
    switch (bits(w, 27, 25)) {
    case 0:
    case 1: return data_processing(w, cond);
    case 2: return single_transfer(w, cond);
    case 3: return bit(w, 4) ? "undefined" : single_transfer(w, cond);
    case 4: return block_transfer(w, cond);
    case 5: return branch(w, address, cond);
    case 6: return "coprocessor transfer" + cond;
    default:
        return bit(w, 24) ? "swi" + cond + " " + immediate(bits(w, 23, 0)) : "coprocessor operation" + cond;
    }
}

std::string disassemble_thumb(std::uint16_t h, std::uint32_t address)
{
    switch (bits(h, 15, 13)) {
    case 0: return thumb_shift_or_add(h);
    case 1: return thumb_immediate(h);
    case 2:
        if (bits(h, 12, 10) == 0)
            return thumb_alu(h);
        if (bits(h, 12, 10) == 1)
            return thumb_high_registers(h);
        // The PC is rounded down to a word before the offset is added: 0x4801 at 0x102 loads r0
        // from (0x106 & ~3) + 4 = 0x108.
        if (bits(h, 12, 11) == 1)
            return "ldr " + reg(bits(h, 10, 8)) + ", [pc, " + immediate(bits(h, 7, 0) * 4) + "] ; "
                + hex(((address + 4) & ~3u) + bits(h, 7, 0) * 4);
        return thumb_register_offset(h);
    case 3: return thumb_immediate_offset(h);
    case 4:
        if (!bit(h, 12))
            return thumb_immediate_offset(h);
        return std::string(bit(h, 11) ? "ldr " : "str ") + reg(bits(h, 10, 8)) + ", [sp, "
            + immediate(bits(h, 7, 0) * 4) + "]";
    case 5:
        if (!bit(h, 12))
            return "add " + reg(bits(h, 10, 8)) + ", " + (bit(h, 11) ? "sp" : "pc") + ", "
                + immediate(bits(h, 7, 0) * 4);
        return thumb_misc(h);
    case 6:
        if (!bit(h, 12))
            return std::string(bit(h, 11) ? "ldmia " : "stmia ") + reg(bits(h, 10, 8)) + "!, "
                + register_list(bits(h, 7, 0));
        return thumb_branches(h, address);
    default: return thumb_branches(h, address);
    }
}

} // namespace board::debug
