/*
 * Translates SYSCFG and the two non-cacheable region registers into settings of one cache model,
 * and answers accesses to the cache's tag, LRU and data windows. Register writes are stored first,
 * then the whole cache setup is derived again from the stored values. The tag and LRU device works
 * on that same model through a reference, so the model's owner must outlive it. Reads of those
 * windows give 0 and a report; among writes there, LRU writes alone have an effect, flushing a
 * set.
 */
#include "system_registers.h"

#include <cstdio>

namespace board {

SystemConfiguration::SystemConfiguration(Services& s)
    : Device(s, "system configuration", BASE, SIZE)
    , registers_(REGISTERS)
{
    apply();
}

void SystemConfiguration::reset()
{
    registers_.reset();
    apply(); // the SRAM mode: the whole window SRAM again
    cache_.reset();
}

void SystemConfiguration::save_state(StateWriter& out) const
{
    registers_.save_state(out);
    cache_.save_state(out);
}

void SystemConfiguration::load_state(StateReader& in)
{
    registers_.load_state(in);
    cache_.load_state(in);
    // Loading bypasses apply(), so the listener is told the mode here, even if it equals the one
    // before the load.
    if (on_mode_change_)
        on_mode_change_(cache_.mode());
}

bool SystemConfiguration::peek(std::uint32_t offset, unsigned, Cycles, std::uint32_t& value) const
{
    return registers_.peek(offset, value);
}

void SystemConfiguration::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    const std::uint32_t kept = registers_.write(offset, value);
    if (offset == SYSCFG) {
        if ((kept & CM) >> 1 == 2)
            services().report("SYSCFG: cache mode 10 is reserved; taken as 8 KB SRAM, no cache");
        if (kept & (RSE | DA))
            services().report(
                ReportKind::NOT_MODELLED, "SYSCFG: RSE (bit 4) and DA (bits 6..5) are kept, not modelled");
    } else {
        // Equal bounds also make an empty region but pass without a report: 0x00100010 is silent,
        // 0x00100020 (start 0x20, end 0x10) is reported.
        const std::uint32_t start = kept & 0xffff, end = kept >> 16;
        if (end < start)
            services().report(std::string(registers_.table().name(offset))
                + ": end below start: the non-cacheable region is empty");
    }
    apply();
}

void SystemConfiguration::apply()
{
    const std::uint32_t syscfg = registers_[SYSCFG];
    const std::uint32_t mode = (syscfg & CM) >> 1;
    const CacheMode old = cache_.mode();
    const CacheMode now = mode == 1 ? CacheMode::HALF : mode == 3 ? CacheMode::FULL : CacheMode::SRAM;
    // The model is configured before the callback runs, so a listener that queries the cache
    // already sees the new mode.
    cache_.configure(now, syscfg & WE);
    if (on_mode_change_ && now != old)
        on_mode_change_(now);
    for (unsigned i = 0; i < CacheModel::REGIONS; ++i) {
        const std::uint32_t ncachbe = registers_[i == 0 ? NCACHBE0 : NCACHBE1];
        // Bounds are 4 KB page numbers: 0x0c100c00 gives start 0xc00000 and end 0xc10000, a 64 KB
        // region.
        cache_.set_region(i, (ncachbe & 0xffff) << 12, (ncachbe >> 16) << 12);
    }
}

namespace {
const char* const TAG_NAMES[] = { "TAG0", "TAG1", "TAG2", "TAG3" };

const char* part(std::uint32_t offset)
{
    return offset < CacheTagRam::LRU_OFFSET ? "tag RAM" : "LRU RAM";
}
} // namespace

const char* CacheTagRam::register_name(std::uint32_t offset) const
{
    if (offset >= SIZE)
        return nullptr;
    // Offsets below LRU_OFFSET (0x2000) divided by 0x800 give 0 to 3, which keeps the index inside
    // TAG_NAMES.
    return offset < LRU_OFFSET ? TAG_NAMES[offset / WAY_BYTES] : "LRU";
}

std::uint32_t CacheTagRam::read(std::uint32_t offset, unsigned)
{
    services().report(ReportKind::NOT_MODELLED,
        std::string("cache: reading the ") + part(offset) + " is not modelled; it reads 0");
    return 0;
}

void CacheTagRam::write(std::uint32_t offset, unsigned, std::uint32_t value)
{
    if (offset < LRU_OFFSET) {
        services().report(ReportKind::NOT_MODELLED,
            "cache: writing the tag RAM is not modelled; the tags stay as they are");
        return;
    }
    if (value != 0)
        services().report(ReportKind::NOT_MODELLED,
            "cache: the LRU RAM's bits are not modelled; a write of other than 0 flushes the set all the "
            "same");
    // With 16-byte lines, offset 0x2010 flushes set 1.
    cache_.invalidate_set((offset - LRU_OFFSET) / CacheModel::LINE_BYTES);
}

namespace {
std::string data_text(const char* access, std::uint32_t offset)
{
    char text[160];
    std::snprintf(text, sizeof text,
        "%s at 0x%08x: the cache holds that part of the internal SRAM (SYSCFG); what the chip "
        "gives there is not modelled",
        access, CacheDataRam::BASE + offset);
    return text;
}
} // namespace

std::uint32_t CacheDataRam::read(std::uint32_t offset, unsigned)
{
    // The address is rounded down to its 4 KB page, so reads at 0x1234 and 0x1ffc both report
    // 0x10001000.
    services().report(ReportKind::NOT_MODELLED, data_text("read", offset & ~0xfffu) + "; it reads 0");
    return 0;
}

void CacheDataRam::write(std::uint32_t offset, unsigned, std::uint32_t)
{
    services().report(ReportKind::NOT_MODELLED, data_text("write", offset & ~0xfffu) + "; it is lost");
}

} // namespace board
