// The JUnit XML report that --junit writes: one testcase per script of a run, in the form
// CI servers read (testsuites > testsuite > testcase with failure, error or skipped).
#pragma once

#include <string>
#include <vector>

namespace scenario {

// How one script of a run ended.
struct ScriptResult {
    std::string script; // its path as given on the command line
    int status = 0; // its exit status: 0 passed, 1 an expectation failed, 2-4 an error
    std::string message; // for a status other than 0: "FILE:N: why", or the error's message
    double seconds = 0; // wall time of its run
    bool skipped = false; // not run: an end from inside an earlier script's run stopped the run
};

// The report of a run of `image` (the suite's name) over the scripts in order.
std::string junit_xml(const std::string& image, const std::vector<ScriptResult>& results);

// Text made fit for an XML attribute or element: the five special characters as entities,
// the control characters XML 1.0 cannot hold as \xHH, and bytes that are not UTF-8 as the
// replacement character.
std::string xml_escaped(const std::string& text);

} // namespace scenario
