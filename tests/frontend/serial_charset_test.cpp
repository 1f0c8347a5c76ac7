// The terminal side's character set: ISO-8859-1 out as UTF-8, UTF-8 in as ISO-8859-1,
// whatever way the bytes are split between reads.
#include <gtest/gtest.h>

#include "frontend/serial_charset.h"

namespace {

using frontend::utf8_from_latin1;
using frontend::Utf8ToLatin1;

TEST(SerialCharset, Latin1GoesOutAsUtf8)
{
    EXPECT_EQ(utf8_from_latin1("A\xf1o \xf3\x80\xff\t\n"), "A\xc3\xb1o \xc3\xb3\xc2\x80\xc3\xbf\t\n");
}

TEST(SerialCharset, Utf8ComesInAsLatin1)
{
    const std::pair<const char*, const char*> cases[] = {
        { "12\r", "12\r" }, { "A\xc3\xb1o", "A\xf1o" },
        { "\xe2\x82\xac 5", "? 5" }, // the euro sign has no ISO-8859-1 code
        { "\xf0\x9f\x8d\x8e", "?" }, // nor has an apple
        { "\xc4\x80", "?" }, // U+0100, just beyond
        { "\xf1x", "\xf1x" }, // a Latin-1 byte typed by a terminal that is not UTF-8
        { "\xc3x", "\xc3x" }, // a sequence cut short
    };
    for (const auto& [utf8, latin1] : cases) {
        Utf8ToLatin1 decoder;
        EXPECT_EQ(decoder.feed(utf8), latin1) << utf8;
    }
}

TEST(SerialCharset, SequenceSplitBetweenReadsIsCompletedByTheNext)
{
    Utf8ToLatin1 decoder;
    EXPECT_EQ(decoder.feed("A\xc3"), "A");
    EXPECT_EQ(decoder.feed("\xb1o\xe2\x82"), "\xf1o");
    EXPECT_EQ(decoder.feed("\xac"), "?");
}

} // namespace
