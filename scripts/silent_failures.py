#!/usr/bin/env python3
"""Names the failed tests of a CTest JUnit report that printed nothing.

    silent_failures.py REPORT.xml

Prints a CTest regular expression matching exactly those tests, when every
failed test printed nothing at all; prints nothing (and exits 1) when any
failed test printed something, or when none failed. A test program that Wine
fails to start dies before its main() writes a line; a test that ran and
failed always prints GoogleTest's lines, so it is never named here.
"""
import re
import sys
import xml.etree.ElementTree as ET


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = [t for t in ET.parse(argv[1]).getroot().iter("testcase")
              if t.get("status") == "fail"]
    silent = [t.get("name") for t in failed if not (t.findtext("system-out") or "").strip()]
    if not failed or len(silent) != len(failed):
        return 1
    print("^(" + "|".join(re.escape(name) for name in silent) + ")$")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
