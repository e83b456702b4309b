#!/usr/bin/env python3
"""Prints one line that counts the tests ctest skipped and says why, from its JUnit reports.

Usage: skipped-tests.py REPORT.xml...   (reports that do not exist are passed over)

A test skips when something it needs is not on this machine (a peer program, a device); GoogleTest
prints the reason on the line after "Skipped". Tests with one reason are counted together.
"""
import collections
import os
import re
import sys
import xml.etree.ElementTree as ElementTree


def reason_of(output):
    """The reason a skipped test gave: the text after GoogleTest's "file:line: Skipped" line."""
    lines = (output or "").splitlines()
    for i, line in enumerate(lines):
        if re.search(r":\d+: Skipped$", line):
            reason = []
            for following in lines[i + 1:]:
                if following.startswith("[  SKIPPED ]"):
                    break
                reason.append(following.strip())
            text = " ".join(part for part in reason if part)
            return text or "no reason given"
    return "no reason given"


def main(paths):
    reasons = collections.Counter()
    for path in paths:
        if not os.path.isfile(path):
            continue
        try:
            root = ElementTree.parse(path).getroot()
        except ElementTree.ParseError as error:
            print(f"skipped tests: the report {path} cannot be read ({error})")
            return 1
        for case in root.iter("testcase"):
            if case.find("skipped") is None:
                continue
            reasons[reason_of(case.findtext("system-out"))] += 1
    total = sum(reasons.values())
    if total == 0:
        print("skipped tests: none")
    else:
        why = "; ".join(f"{count} × {reason}" for reason, count in reasons.most_common())
        print(f"skipped tests: {total} ({why})")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
