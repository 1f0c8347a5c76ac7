#!/usr/bin/env python3
"""Checks a JUnit XML report of s3cev40-sim read back with xml.etree.

Usage: check_junit.py REPORT EXPECTATION...; one EXPECTATION a script, in order: a script
that passed is its name, one that failed is "NAME:N: start of the message" (its name is up
to the last ":N:"). Exits 1, saying what differs, when the report is not that."""
import re
import sys
import xml.etree.ElementTree as ElementTree


def expected_case(expectation):
    match = re.match(r"^(.*):(\d+): ", expectation)
    return (match.group(1), expectation) if match else (expectation, None)


def problems(report, expectations):
    suite = ElementTree.parse(report).getroot().find("testsuite")
    if suite is None:
        return ["no testsuite in testsuites"]
    cases = suite.findall("testcase")
    wanted = [expected_case(e) for e in expectations]
    found = []
    if len(cases) != len(wanted):
        return [f"{len(cases)} testcases, not {len(wanted)}"]
    failing = sum(1 for _, message in wanted if message)
    if (suite.get("tests"), suite.get("failures"), suite.get("errors")) != (str(len(wanted)), str(failing), "0"):
        found.append(f"counts tests={suite.get('tests')} failures={suite.get('failures')} errors={suite.get('errors')}")
    for case, (script, message) in zip(cases, wanted):
        if case.get("name") != script:
            found.append(f"testcase {case.get('name')!r}, not {script!r}")
        failure = case.find("failure")
        if message is None and list(case):
            found.append(f"{script}: passed, yet has {[child.tag for child in case]}")
        if message is not None and (failure is None or not failure.get("message", "").startswith(message)
                                    or failure.text != failure.get("message")):
            found.append(f"{script}: no failure starting {message!r}")
    return found


def main():
    found = problems(sys.argv[1], sys.argv[2:])
    for problem in found:
        print(f"{sys.argv[1]}: {problem}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
