/*
 * Builds the SVD text by plain string concatenation, from the outside in: chip_svd writes the
 * device header and asks for one element per device, which in turn asks for one per row of that
 * device's register table. Nothing is cached or changed in the devices, so the result follows the
 * tables as they stand at the call. Names are reduced to identifiers and need no XML escaping; the
 * free-text description goes through xml_text.
 */
#include "svd.h"

#include "board/util/xml_text.h"

#include <cctype>
#include <cstdio>

namespace board {

namespace {

// An SVD name is an identifier: "I/O ports" becomes I_O_PORTS.
std::string identifier(const std::string& text)
{
    // An underscore is added only after a letter or digit, so leading punctuation vanishes and a
    // run of it gives one underscore; the loop at the end drops a trailing one. "clock and power"
    // becomes CLOCK_AND_POWER.
    std::string name;
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c)))
            name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        else if (!name.empty() && name.back() != '_')
            name += '_';
    }
    while (!name.empty() && name.back() == '_')
        name.pop_back();
    return name;
}

std::string hex(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

const char* access_name(Access access)
{
    // SVD's access has no word for the side effects, so the two clearing kinds fall back to the
    // nearest plain access here and register_element adds the element that tells them apart.
    switch (access) {
    case Access::READ_ONLY:
    case Access::READ_CLEARS: return "read-only";
    case Access::WRITE_ONLY: return "write-only";
    case Access::READ_WRITE:
    case Access::WRITE_ONE_CLEARS: break;
    }
    return "read-write";
}

std::string register_element(const Register& row)
{
    // A value kept across the chip's reset (a battery-backed calendar) has no reset value.
    const std::uint32_t reset_mask = row.kept == Kept::ACROSS_RESET ? 0 : row.bits;
    // The width is in bytes and SVD wants bits: 4 gives 32. The reset value is masked, so it never
    // claims a bit that resetMask leaves out; a row kept across reset gets 0x00000000 for both.
    std::string text = "        <register>\n          <name>" + identifier(row.name) + "</name>\n"
        + "          <addressOffset>" + hex(row.offset) + "</addressOffset>\n" + "          <size>"
        + std::to_string(row.width * 8) + "</size>\n" + "          <access>" + access_name(row.access)
        + "</access>\n" + "          <resetValue>" + hex(row.reset & reset_mask) + "</resetValue>\n"
        + "          <resetMask>" + hex(reset_mask) + "</resetMask>\n";
    if (row.access == Access::READ_CLEARS)
        text += "          <readAction>clear</readAction>\n";
    if (row.access == Access::WRITE_ONE_CLEARS)
        text += "          <modifiedWriteValues>oneToClear</modifiedWriteValues>\n";
    return text + "        </register>\n";
}

std::string peripheral_element(const Device& device)
{
    // Register offsets are relative to the base address, so the block starts at offset 0 and spans
    // the device's whole window, not just the registers in the table.
    std::string text = "    <peripheral>\n      <name>" + identifier(device.name()) + "</name>\n"
        + "      <description>" + xml_text(device.name()) + "</description>\n" + "      <baseAddress>"
        + hex(device.base()) + "</baseAddress>\n"
        + "      <addressBlock>\n        <offset>0x0</offset>\n        <size>" + hex(device.size())
        + "</size>\n        <usage>registers</usage>\n      </addressBlock>\n      <registers>\n";
    for (const Register& row : device.register_table())
        text += register_element(row);
    return text + "      </registers>\n    </peripheral>\n";
}

} // namespace

std::string chip_svd(const std::vector<Device*>& devices)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                       "<device schemaVersion=\"1.1\">\n"
                       "  <vendor>Samsung</vendor>\n"
                       "  <name>S3C44B0X</name>\n"
                       "  <version>1.0</version>\n"
                       "  <description>S3C44B0X (ARM7TDMI) on the S3CEV40 board, as the virtual "
                       "board models it</description>\n"
                       "  <addressUnitBits>8</addressUnitBits>\n"
                       "  <width>32</width>\n"
                       "  <size>32</size>\n"
                       "  <access>read-write</access>\n"
                       "  <peripherals>\n";
    for (const Device* device : devices) {
        // A device without table rows would give a peripheral with an empty register list, so it
        // is left out.
        if (device->register_table().size() != 0)
            text += peripheral_element(*device);
    }
    return text + "  </peripherals>\n</device>\n";
}

} // namespace board
