/*
 * Carries each core access to the device whose register it hits. The address is resolved through a
 * small table of recent lookups, refilled by asking the devices when it has no match. A read
 * reaches the device before it is watched and traced, since both need its value; a write is traced
 * and watched before the device acts on it. An address without a register goes to the trace and
 * the report service instead, and a read there gives 0.
 */
#include "bus.h"

#include <cstdio>

namespace board {

void Bus::attach(Device& device)
{
    // A remembered lookup may have found no device at an address the new one covers.
    known_ = {};
    devices_.push_back(&device);
}

// The first attached device whose window holds the address.
Device* Bus::search(std::uint32_t address) const
{
    for (Device* device : devices_) {
        // Subtracting the base first avoids base + size, which would wrap for a window ending at
        // the top of the address space.
        if (address >= device->base() && address - device->base() < device->size())
            return device;
    }
    return nullptr;
}

const Bus::Known& Bus::learn(std::uint32_t address) const
{
    // Addresses 64 bytes apart share a slot (0x40 and 0x80 both give 0), so the newer lookup
    // replaces the older. Failed lookups are kept too, with a null device.
    Known& known = known_[(address >> 2) % KNOWN];
    known.device = look_up(address, known.offset, known.name);
    known.gate = known.device ? known.device->clock_gate() : 0;
    known.address = address;
    known.valid = true;
    return known;
}

Device* Bus::look_up(std::uint32_t address, std::uint32_t& offset, const char*& name) const
{
    name = nullptr;
    Device* device = search(address);
    if (!device)
        return nullptr;
    offset = address - device->base();
    name = device->register_name(offset);
    return name ? device : nullptr;
}

std::uint32_t Bus::read(std::uint32_t address, unsigned width)
{
    const Known& known = known_at(address);
    Device* device = known.device;
    const std::uint32_t offset = known.offset;
    if (!device) {
        unknown(address, width, "read", 0);
        return 0;
    }
    check_clock(*device, known.gate);
    std::uint32_t value = device->read(offset, width);
    // A byte keeps 0xff and a halfword 0xffff; a word skips this, as shifting a 32-bit value by 32
    // is undefined.
    if (width < 4) {
        value &= (1u << (8 * width)) - 1;
    }
    if (watches_.has_watches())
        check_watch(address, width, value, false);
    if (trace_.active()) {
        trace_.record({ services_.now(), pc_(), address, known.name, width, value, false });
    }
    return value;
}

void Bus::write(std::uint32_t address, unsigned width, std::uint32_t value)
{
    const Known& known = known_at(address);
    Device* device = known.device;
    const std::uint32_t offset = known.offset;
    const std::uint32_t gate = known.gate;
    if (!device) {
        unknown(address, width, "write", value);
        return;
    }
    if (trace_.active()) {
        trace_.record({ services_.now(), pc_(), address, known.name, width, value, true });
    }
    check_clock(*device, gate);
    if (watches_.has_watches())
        check_watch(address, width, value, true);
    device->write(offset, width, value);
}

void Bus::report_clock_off(const Device& device)
{
    services_.report(ReportKind::CLOCK_OFF, device.name() + " accessed while its clock is off in CLKCON");
}

void Bus::check_watch(std::uint32_t address, unsigned width, std::uint32_t value, bool write)
{
    // The first hit stays until take_watch_hit clears it; matches before then are dropped.
    if (watch_hit_)
        return;
    watch_hit_ = watches_.match(address, width, value, write);
    if (watch_hit_ && watch_stop_)
        watch_stop_();
}

std::optional<WatchHit> Bus::take_watch_hit()
{
    auto hit = watch_hit_;
    watch_hit_.reset();
    return hit;
}

void Bus::unknown(std::uint32_t address, unsigned width, const char* access, std::uint32_t value)
{
    std::uint32_t pc = pc_();
    const bool write = access[0] == 'w';
    if (trace_.active()) {
        trace_.record({ services_.now(), pc, address, nullptr, width, value, write });
    }
    char text[160];
    std::snprintf(text, sizeof text, "%s of %u byte%s at 0x%08x, which no device model knows (pc 0x%08x)",
        access, width, width == 1 ? "" : "s", address, pc);
    services_.report(ReportKind::UNKNOWN_ADDRESS, text, address);
}

} // namespace board
