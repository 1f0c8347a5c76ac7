// The SVD file of the device registers, read back as an IDE reads it: well-formed XML, a
// peripheral a device at its base address, and every register the models know in it at
// its address with its width and reset value, under a name an SVD reader takes.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "board/debug/svd.h"
#include "harness.h"

namespace {

// Just enough of XML for the file: elements, text, the declaration; no attributes read.
struct Element {
    // Element name without its attributes. The root that parse() returns keeps an empty tag and
    // holds the file's top-level elements as children.
    std::string tag;
    // Only what stands between the opening tag and the next tag of whatever kind: a leaf's value,
    // or just the white space before the first child of a container. Entities are not decoded.
    std::string text;
    std::vector<std::unique_ptr<Element>> children;

    // The first direct child of that name, or null; deeper levels are not searched. The pointer
    // stays owned by this element.
    const Element* child(const std::string& name) const
    {
        for (const auto& c : children) {
            if (c->tag == name)
                return c.get();
        }
        return nullptr;
    }
    // A missing child and an empty one both give an empty string, which then fails is_identifier()
    // or makes number() throw.
    std::string value(const std::string& name) const
    {
        const Element* c = child(name);
        return c ? c->text : std::string();
    }
};

// Parses `xml` into its root element; an unbalanced or stray tag fails the test.
std::unique_ptr<Element> parse(const std::string& xml)
{
    auto root = std::make_unique<Element>();
    // The path from the root to the innermost open element. The raw pointers stay valid while
    // `children` grows, because each element is owned through its own unique_ptr.
    std::vector<Element*> open { root.get() };
    std::size_t at = 0;
    while ((at = xml.find('<', at)) != std::string::npos) {
        const std::size_t end = xml.find('>', at);
        EXPECT_NE(end, std::string::npos) << "a tag without its end at " << at;
        // Going on would set `at` to npos + 1, which wraps to 0 and scans the text from its start
        // again without end.
        if (end == std::string::npos)
            break;
        const std::string tag = xml.substr(at + 1, end - at - 1);
        if (tag[0] == '/') {
            EXPECT_EQ(open.back()->tag, tag.substr(1)) << "closed out of order at " << at;
            // The root is never popped, so open.back() stays valid after a stray closing tag,
            // which the comparison with the root's empty tag has already failed.
            if (open.size() > 1)
                open.pop_back();
        } else if (tag[0] != '?') {
            auto element = std::make_unique<Element>();
            element->tag = tag.substr(0, tag.find(' '));
            // With no further tag `next` is npos; the length below is then larger than what is
            // left, and substr stops at the end of the text.
            const std::size_t next = xml.find('<', end);
            element->text = xml.substr(end + 1, next - end - 1);
            Element* raw = element.get();
            open.back()->children.push_back(std::move(element));
            open.push_back(raw);
        }
        at = end + 1;
    }
    // Only the root may be left; a higher count means an element was opened and not closed.
    EXPECT_EQ(open.size(), 1u) << "elements left open, the last " << open.back()->tag;
    return root;
}

// Base 0 takes the radix from the prefix, so "0x20" gives 32 and "32" gives 32 too. Text without a
// number makes std::stoul throw, which fails the test.
std::uint32_t number(const std::string& text)
{
    return static_cast<std::uint32_t>(std::stoul(text, nullptr, 0));
}

// ASCII-style identifier: not empty, no leading digit, then letters, digits and underscores. The
// casts matter because the <cctype> functions are undefined for negative char values.
bool is_identifier(const std::string& name)
{
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])))
        return false;
    for (char c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return false;
    }
    return true;
}

// What the file says of one register, kept by absolute address so that it can be compared with the
// models' tables.
struct Listed {
    std::string name;
    unsigned bits;
    std::uint32_t reset;
};

TEST(ChipSvd, EveryRegisterTheModelsKnowIsAtItsAddress)
{
    test::Harness h;
    const auto root = parse(board::chip_svd(h.board().devices()));
    const Element* device = root->child("device");
    ASSERT_NE(device, nullptr);
    const Element* peripherals = device->child("peripherals");
    ASSERT_NE(peripherals, nullptr);

    std::map<std::uint32_t, Listed> listed; // by address
    for (const auto& peripheral : peripherals->children) {
        EXPECT_TRUE(is_identifier(peripheral->value("name"))) << peripheral->value("name");
        const std::uint32_t base = number(peripheral->value("baseAddress"));
        const Element* registers = peripheral->child("registers");
        ASSERT_NE(registers, nullptr) << peripheral->value("name");
        for (const auto& reg : registers->children) {
            EXPECT_TRUE(is_identifier(reg->value("name"))) << reg->value("name");
            // Offsets in the file count from the peripheral's base, while the comparison below
            // works on absolute addresses, so a wrong base shows up as missing registers.
            const std::uint32_t address = base + number(reg->value("addressOffset"));
            EXPECT_EQ(listed.count(address), 0u) << "two registers at " << std::hex << address;
            listed[address] = { reg->value("name"), static_cast<unsigned>(number(reg->value("size"))),
                number(reg->value("resetValue")) };
        }
    }

    std::size_t known = 0;
    for (const board::Device* d : h.board().devices()) {
        for (const board::Register& row : d->register_table()) {
            ++known;
            const auto found = listed.find(d->base() + row.offset);
            ASSERT_NE(found, listed.end()) << row.name << " of " << d->name() << " is missing";
            EXPECT_EQ(found->second.name, row.name);
            // The table gives the width in bytes and the file in bits: 4 becomes 32.
            EXPECT_EQ(found->second.bits, row.width * 8u) << row.name;
            // For registers kept across a reset only the reset value goes uncompared; address,
            // name and width are still checked.
            if (row.kept != board::Kept::ACROSS_RESET) {
                // The file is expected to show zero for reset bits outside row.bits: a reset of
                // 0xff with bits 0x0f would have to read 0x0f.
                EXPECT_EQ(found->second.reset, row.reset & row.bits) << row.name;
            }
        }
    }
    // Guards against a pass on empty tables, where the loop would compare nothing and both counts
    // could be 0.
    EXPECT_GT(known, 50u) << "the models' tables were not walked";
    // The loop above proves that each known register is listed; equal counts prove the other
    // direction, that nothing else is.
    EXPECT_EQ(listed.size(), known) << "the file lists registers no model knows";
}

// A few registers an IDE user looks for, at the chip's addresses.
TEST(ChipSvd, NamesTheChipsRegistersAtTheirAddresses)
{
    test::Harness h;
    const std::string svd = board::chip_svd(h.board().devices());
    const auto root = parse(svd);
    std::map<std::string, std::uint32_t> address_of;
    for (const auto& peripheral : root->child("device")->child("peripherals")->children) {
        const std::uint32_t base = number(peripheral->value("baseAddress"));
        for (const auto& reg : peripheral->child("registers")->children)
            address_of[reg->value("name")] = base + number(reg->value("addressOffset"));
    }
    const std::pair<const char*, std::uint32_t> cases[] = {
        { "INTMSK", 0x01e0000c },
        { "CLKCON", 0x01d80004 },
        { "PDATB", 0x01d2000c },
        { "UTRSTAT0", 0x01d00010 },
        { "TCNTO3", 0x01d50038 },
        { "WTCON", 0x01d30000 },
    };
    // operator[] gives 0 for a name the file lacks, and as no expected address is 0, a missing
    // register fails here too.
    for (const auto& [name, address] : cases)
        EXPECT_EQ(address_of[name], address) << name;
}

} // namespace
