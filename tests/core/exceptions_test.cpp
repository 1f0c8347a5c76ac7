// The exception entry rules against the ARM7TDMI's documented table, written out here
// as numbers: for every kind in either state, the vector, the mode and CPSR entered, the
// link value, and back from that link the raising PC and where the handler returns.
#include <gtest/gtest.h>

#include "board/core/exceptions.h"

namespace {

using board::ExceptionKind;

constexpr std::uint32_t RAISING_PC = 0x0c100010;
// User mode with every condition flag set and both interrupts enabled.
constexpr std::uint32_t ARM_CPSR = 0xf0000010, THUMB_CPSR = 0xf0000030;

TEST(ExceptionRules, EveryKindInEitherStateEntersAsTheArm7tdmiDocumentsIt)
{
    struct Case {
        const char* what;
        ExceptionKind kind;
        bool thumb;
        std::uint32_t vector, entered_cpsr, link, resume_pc;
    };
    const Case cases[] = {
        { "undefined, ARM", ExceptionKind::UNDEFINED, false, 0x04, 0xf000009b, 0x0c100014, 0x0c100014 },
        { "undefined, Thumb", ExceptionKind::UNDEFINED, true, 0x04, 0xf000009b, 0x0c100012, 0x0c100012 },
        { "SWI, ARM", ExceptionKind::SOFTWARE_INTERRUPT, false, 0x08, 0xf0000093, 0x0c100014, 0x0c100014 },
        { "SWI, Thumb", ExceptionKind::SOFTWARE_INTERRUPT, true, 0x08, 0xf0000093, 0x0c100012, 0x0c100012 },
        { "prefetch abort, ARM", ExceptionKind::PREFETCH_ABORT, false, 0x0c, 0xf0000097, 0x0c100014,
            0x0c100010 },
        { "prefetch abort, Thumb", ExceptionKind::PREFETCH_ABORT, true, 0x0c, 0xf0000097, 0x0c100014,
            0x0c100010 },
        { "data abort, ARM", ExceptionKind::DATA_ABORT, false, 0x10, 0xf0000097, 0x0c100018, 0x0c100010 },
        { "data abort, Thumb", ExceptionKind::DATA_ABORT, true, 0x10, 0xf0000097, 0x0c100018, 0x0c100010 },
        { "IRQ, ARM", ExceptionKind::IRQ, false, 0x18, 0xf0000092, 0x0c100014, 0x0c100010 },
        { "IRQ, Thumb", ExceptionKind::IRQ, true, 0x18, 0xf0000092, 0x0c100014, 0x0c100010 },
        { "FIQ, ARM", ExceptionKind::FIQ, false, 0x1c, 0xf00000d1, 0x0c100014, 0x0c100010 },
        { "FIQ, Thumb", ExceptionKind::FIQ, true, 0x1c, 0xf00000d1, 0x0c100014, 0x0c100010 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(board::exception_vector(c.kind), c.vector);
        EXPECT_EQ(board::exception_link(c.kind, RAISING_PC, c.thumb), c.link);
        const board::ExceptionEffect effect
            = board::exception_effect(c.kind, c.link, c.thumb ? THUMB_CPSR : ARM_CPSR);
        EXPECT_EQ(effect.cpsr, c.entered_cpsr);
        EXPECT_EQ(effect.mode, c.entered_cpsr & 0x1f);
        EXPECT_EQ(effect.raising_pc, RAISING_PC);
        EXPECT_EQ(effect.resume_pc, c.resume_pc);
    }
}

// Reset leaves no link to speak of: only where it enters and how.
TEST(ExceptionRules, ResetEntersSvcModeInArmStateWithBothInterruptsMasked)
{
    EXPECT_EQ(board::exception_vector(ExceptionKind::RESET), 0x00u);
    for (std::uint32_t cpsr : { ARM_CPSR, THUMB_CPSR }) {
        const board::ExceptionEffect effect = board::exception_effect(ExceptionKind::RESET, 0, cpsr);
        EXPECT_EQ(effect.cpsr & 0xff, 0xd3u) << std::hex << cpsr;
        EXPECT_EQ(effect.mode, 0x13u) << std::hex << cpsr;
    }
}

} // namespace
