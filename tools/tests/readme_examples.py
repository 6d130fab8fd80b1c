#!/usr/bin/env python3
"""Runs every qv_render command of the README as written, in this build.

  readme_examples.py --tool EXE --build-dir DIR --out-dir DIR README.md

Every line of a ```sh block that starts with build/default/tools/qv_render
runs with EXE, its plug-in paths under build/default/ taken from the build
folder, and its --out build/NAME written to the out folder instead. Each has
to exit 0, and one whose comment states "checksum 0x..." has to print that
frame checksum.
"""
import argparse
import os
import re
import shlex
import subprocess
import sys

COMMAND = "build/default/tools/qv_render"


def examples(readme):
    in_sh = False
    for number, line in enumerate(readme.splitlines(), 1):
        if line.startswith("```"):
            in_sh = line.strip() == "```sh"
            continue
        if in_sh and line.startswith(COMMAND + " "):
            text, _, comment = line.partition("#")
            expected = re.search(r"checksum (0x[0-9a-f]{16})", comment)
            yield number, shlex.split(text)[1:], expected.group(1) if expected else None


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--build-dir", required=True)
    ap.add_argument("--out-dir", required=True)
    ap.add_argument("readme")
    a = ap.parse_args()
    os.makedirs(a.out_dir, exist_ok=True)
    with open(a.readme, encoding="utf-8") as f:
        cases = list(examples(f.read()))
    if sum(1 for c in cases if c[2]) < 3:
        print("FAIL: fewer than 3 qv_render examples with a checksum in %s" % a.readme)
        return 1
    failed = 0
    for number, args, expected in cases:
        run = []
        for arg in args:
            if arg.startswith("build/default/"):
                arg = os.path.join(a.build_dir, arg[len("build/default/"):])
            elif arg.startswith("build/"):
                arg = os.path.join(a.out_dir, arg[len("build/"):])
            run.append(arg)
        p = subprocess.run([a.tool] + run, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                           universal_newlines=True, timeout=300)
        got = re.search(r"checksum (0x[0-9a-f]{16})", p.stdout)
        where = "README line %d (%s)" % (number, " ".join(args))
        if p.returncode != 0:
            print("FAIL %s: exit %d\n%s%s" % (where, p.returncode, p.stdout, p.stderr))
            failed += 1
        elif expected and (not got or got.group(1) != expected):
            print("FAIL %s: checksum %s, the README says %s"
                  % (where, got.group(1) if got else "none", expected))
            failed += 1
        else:
            print("ok   %s" % where)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
