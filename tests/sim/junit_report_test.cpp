// The JUnit report's text read back by an XML parser (python3's xml.etree): what a script's
// name and message hold (XML's special characters, control characters, bytes that are no
// UTF-8) comes back as the parser reads it, and the counts match the results.
#include <gtest/gtest.h>

#include <fstream>

#include "files.h"
#include "process.h"
#include "scenario/junit_report.h"

namespace {

// The report parsed by xml.etree: per testcase its name, the tag of its child (or "passed")
// and that child's message, one line each, the non-ASCII characters as \u escapes; and a
// first line with the suite's counts.
std::string parsed_back(const std::vector<scenario::ScriptResult>& results)
{
    const std::string path = test::temp_file("report.xml");
    std::ofstream(path) << scenario::junit_xml("img & <elf>", results);
    const char* reader = "import sys, xml.etree.ElementTree as E\n"
                         "s = E.parse(sys.argv[1]).getroot().find('testsuite')\n"
                         "print(*(s.get(k) for k in ('tests', 'failures', 'errors', 'skipped')))\n"
                         "for c in s.findall('testcase'):\n"
                         "    child = next(iter(c), None)\n"
                         "    tag = 'passed' if child is None else child.tag\n"
                         "    message = '' if child is None else child.get('message')\n"
                         "    print(ascii(c.get('name')), tag, ascii(message))\n";
    test::Process python({ "python3", "-c", reader, path });
    EXPECT_EQ(python.wait_exit(), 0) << python.err();
    return python.out();
}

TEST(JunitReport, TheParserReadsBackEveryNameAndMessageAsWritten)
{
    struct Case {
        std::string text;
        std::string read_back; // as python's ascii() shows it
    };
    const std::vector<Case> cases = {
        { "a <b> & \"c\" 'd'", "'a <b> & \"c\" \\'d\\''" },
        { "line\nnext\ttab", "'line\\nnext\\ttab'" },
        { "bell\x07 escape\x1b del\x7f", "'bell\\\\x07 escape\\\\x1b del\\\\x7f'" },
        { "caf\xc3\xa9 \xe2\x82\xac", "'caf\\xe9 \\u20ac'" },
        { "latin1 \xe9 cut \xe2\x82", "'latin1 \\ufffd cut \\ufffd\\ufffd'" },
        { "surrogate \xed\xa0\x80 overlong \xc0\xaf",
            "'surrogate \\ufffd\\ufffd\\ufffd overlong \\ufffd\\ufffd'" },
    };
    std::vector<scenario::ScriptResult> results;
    std::string expected;
    for (const Case& c : cases) {
        results.push_back({ c.text, 1, c.text, 0.5, false });
        expected += c.read_back + " failure " + c.read_back + "\n";
    }
    EXPECT_EQ(parsed_back(results),
        std::to_string(cases.size()) + " " + std::to_string(cases.size()) + " 0 0\n" + expected);
}

TEST(JunitReport, EachStatusHasItsElement)
{
    const std::vector<scenario::ScriptResult> results = {
        { "ok.scn", 0, "", 1, false },
        { "expect.scn", 1, "expect.scn:3: expected", 1, false },
        { "usage.scn", 2, "usage.scn:1: bad line", 1, false },
        { "fault.scn", 4, "fault.scn:2: stopped at the first fault", 1, false },
        { "later.scn", 0, "not run", 0, true },
    };
    EXPECT_EQ(parsed_back(results),
        "5 1 2 1\n"
        "'ok.scn' passed ''\n"
        "'expect.scn' failure 'expect.scn:3: expected'\n"
        "'usage.scn' error 'usage.scn:1: bad line'\n"
        "'fault.scn' error 'fault.scn:2: stopped at the first fault'\n"
        "'later.scn' skipped 'not run'\n");
}

} // namespace
