// The ARM7TDMI's exception entry rules as one table by kind.
#include "exceptions.h"

#include "registers.h"

namespace board {

namespace {

struct Rule {
    std::uint32_t vector;
    std::uint32_t mode;
    // How far past the raising PC the link value lies.
    std::uint32_t arm_link_offset, thumb_link_offset;
    bool masks_fiq;
    bool returns_past; // the usual return goes to the link, not back to the raising PC
};

using namespace arm;

constexpr Rule RULES[] = {
    /* RESET */ { 0x00, MODE_SVC, 0, 0, true, false },
    /* UNDEFINED */ { 0x04, MODE_UND, 4, 2, false, true },
    /* SOFTWARE_INTERRUPT */ { 0x08, MODE_SVC, 4, 2, false, true },
    /* PREFETCH_ABORT */ { 0x0c, MODE_ABT, 4, 4, false, false },
    /* DATA_ABORT */ { 0x10, MODE_ABT, 8, 8, false, false },
    /* IRQ */ { 0x18, MODE_IRQ, 4, 4, false, false },
    /* FIQ */ { 0x1c, MODE_FIQ, 4, 4, true, false },
};

const Rule& rule(ExceptionKind kind)
{
    return RULES[static_cast<unsigned>(kind)];
}

std::uint32_t link_offset(const Rule& rule, bool thumb)
{
    return thumb ? rule.thumb_link_offset : rule.arm_link_offset;
}

} // namespace

ExceptionEffect exception_effect(ExceptionKind kind, std::uint32_t link, std::uint32_t cpsr)
{
    const Rule& r = rule(kind);
    const std::uint32_t raising_pc = link - link_offset(r, (cpsr & FLAG_T) != 0);
    const std::uint32_t entered_cpsr
        = (cpsr & ~(MODE_MASK | FLAG_T)) | r.mode | FLAG_I | (r.masks_fiq ? FLAG_F : 0);
    return { r.mode, entered_cpsr, raising_pc, r.returns_past ? link : raising_pc };
}

std::uint32_t exception_link(ExceptionKind kind, std::uint32_t pc, bool thumb)
{
    return pc + link_offset(rule(kind), thumb);
}

std::uint32_t exception_vector(ExceptionKind kind)
{
    return rule(kind).vector;
}

} // namespace board
