#!/usr/bin/env python3
"""Counts every check that ran, from the JUnit reports in a folder.

    test_summary.py REPORTS_DIR

Each NAME.xml is one stage's report: CTest's (--output-junit) or one that a
checker of ours wrote. NAME.rerun.xml holds a second run of some of NAME's
tests, whose results replace the first ones. Prints a line per report and a
total; exits 1 when a check failed or no report holds any check.
"""
import os
import sys
import xml.etree.ElementTree as ET


def outcome(case):
    status = case.get("status", "run")
    if status == "fail" or case.find("failure") is not None or case.find("error") is not None:
        return "failed"
    if status in ("notrun", "disabled") or case.find("skipped") is not None:
        return "skipped"
    return "passed"


def cases(path):
    root = ET.parse(path).getroot()
    return {(c.get("classname", ""), c.get("name", "")): outcome(c) for c in root.iter("testcase")}


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    folder = argv[1]
    names = sorted(f[:-4] for f in os.listdir(folder) if f.endswith(".xml"))
    totals = {"passed": 0, "failed": 0, "skipped": 0}
    lines = []
    for name in names:
        if name.endswith(".rerun"):
            continue
        results = cases(os.path.join(folder, name + ".xml"))
        rerun = os.path.join(folder, name + ".rerun.xml")
        again = cases(rerun) if os.path.exists(rerun) else {}
        results.update((k, v) for k, v in again.items() if k in results)
        counts = {k: sum(1 for v in results.values() if v == k) for k in totals}
        for k in totals:
            totals[k] += counts[k]
        note = "".join(", %d %s" % (counts[k], k) for k in ("failed", "skipped") if counts[k])
        if again:
            note += " (%d run a second time)" % len(again)
        lines.append("  %-34s %5d passed%s" % (name, counts["passed"], note))
    print("checks per stage (JUnit reports in %s):" % folder)
    print("\n".join(lines) if lines else "  none")
    print("tests: %d passed, %d failed, %d skipped" %
          (totals["passed"], totals["failed"], totals["skipped"]))
    return 1 if totals["failed"] or not totals["passed"] else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
