#!/usr/bin/env python3
"""Structural check of the macOS x86-64 plug-in bundles.

Nothing built for macOS can run on this machine, so each bundle is taken
apart with Debian's LLVM tools and Python's plistlib and compared with what
the host needs:

  <name>.plugin/Contents/MacOS/<name>  Mach-O MH_BUNDLE for x86_64, minimum
                                       macOS 10.13, no debug information,
                                       linked against /usr/lib/libSystem.B.dylib
                                       alone, exporting exactly _EffectMain and
                                       _PluginDataEntryFunction, importing only
                                       long-standing libSystem functions, with
                                       unwind information (personality and
                                       LSDA) covering EffectMain, only load
                                       commands and segments that 10.13's
                                       loader knows, no fused multiply-add,
                                       and no ymm or zmm register outside
                                       the row kernels built for AVX2 and
                                       AVX-512
  <name>.plugin/Contents/Info.plist    package type eFKT, signature FXTC, the
                                       effect's name, identifier and version
  <name>.plugin/Contents/PkgInfo       the 8 bytes eFKTFXTC

The bundles, and what each must hold (the effect's name, match name and
version), come from the build: BUILD_DIR/plugins.txt lists every plug-in
with its bundle and its identity file, which the resource generator wrote
from the effect's description.

Usage:
  check-macos-bundle.py [--junit REPORT.xml] BUILD_DIR
      check every bundle of the build
  check-macos-bundle.py [--junit REPORT.xml] --self-test BUILD_DIR [NAME]
      the checker's own cases: damage copies of a good bundle (NAME, or the
      first one listed) and make sure every damage is reported

  check-macos-bundle.py [--junit REPORT.xml] --compile-flags BUILD_DIR
      every compile of BUILD_DIR (its compile_commands.json) is optimised
      without debug information, and the compiler wrapper hands the
      compiler -ffp-contract=off and no fast-math whatever it is asked

Every difference is printed; the exit status is 1 when there is any.
"""

import json
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile
from collections import namedtuple
from concurrent.futures import ThreadPoolExecutor

# The shared report writer beside this script, imported without leaving
# compiled files in the source tree.
sys.dont_write_bytecode = True
import junit_report  # noqa: E402

# What a deliverable must hold: the effect's name and match name (the
# registration strings, which must also be in the executable, so a bundle
# cannot carry another effect's code) and its major.minor version; and
# where the build put it.
Effect = namedtuple("Effect", "name match_name version bundle")
IDENTIFIER_PREFIX = "com.orvel-dastin."
MIN_MACOS = "10.13"
PKGINFO = b"eFKTFXTC"
SYSTEM_LIBRARY = "/usr/lib/libSystem.B.dylib"
EXPORTS = {"_EffectMain", "_PluginDataEntryFunction"}

# Functions the bundles may import: C library, maths, threads and the
# unwinder, all part of libSystem long before macOS 10.13. Anything newer
# (aligned_alloc, __availability_version_check, ...) would keep the plug-in
# from loading on older systems; extend this list only after checking that
# the function exists in macOS 10.13.
ALLOWED_IMPORTS = {
    "dyld_stub_binder", "__DefaultRuneLocale", "___stderrp", "___stdoutp",
    "___stdinp", "___error", "___bzero", "___cxa_atexit", "___dso_handle",
    "__tlv_bootstrap", "__tlv_atexit", "___sincos_stret", "___sincosf_stret",
    "__Unwind_DeleteException", "__Unwind_GetIP", "__Unwind_GetLanguageSpecificData",
    "__Unwind_GetRegionStart", "__Unwind_RaiseException", "__Unwind_Resume",
    "__Unwind_SetGR", "__Unwind_SetIP", "__Unwind_GetCFA", "__Unwind_Backtrace",
    "_abort", "_calloc", "_free", "_malloc", "_realloc", "_posix_memalign",
    "_memchr", "_memcmp", "_memcpy", "_memmove", "_memset", "_bzero",
    "_strchr", "_strcmp", "_strcpy", "_strlen", "_strncmp", "_strncpy", "_strerror",
    "_strerror_r", "_strtod", "_strtof", "_strtol", "_strtoll", "_strtoul", "_strtoull",
    "_fputc", "_fputs", "_fwrite", "_fprintf", "_fflush", "_printf", "_puts",
    "_snprintf", "_sprintf", "_vfprintf", "_vsnprintf", "_vsprintf", "_sscanf",
    "_getenv", "_sysconf", "_nanosleep", "_sched_yield", "_gettimeofday",
    "_floor", "_floorf", "_ceil", "_ceilf", "_fmod", "_fmodf", "_pow", "_powf",
    "_sqrt", "_sqrtf", "_sin", "_sinf", "_cos", "_cosf", "_tan", "_tanf",
    "_atan", "_atanf", "_atan2", "_atan2f", "_exp", "_expf", "_log", "_logf",
    "_log2", "_log10", "_round", "_roundf", "_lround", "_trunc", "_truncf",
    "_fabs", "_fabsf", "_hypot", "_hypotf", "_modf", "_ldexp", "_frexp",
    "_pthread_getspecific", "_pthread_setspecific", "_pthread_key_create",
    "_pthread_key_delete", "_pthread_once", "_pthread_self", "_pthread_equal",
    "_pthread_mutex_init", "_pthread_mutex_destroy", "_pthread_mutex_lock",
    "_pthread_mutex_trylock", "_pthread_mutex_unlock", "_pthread_mutexattr_init",
    "_pthread_mutexattr_destroy", "_pthread_mutexattr_settype",
    "_pthread_cond_init", "_pthread_cond_destroy", "_pthread_cond_wait",
    "_pthread_cond_timedwait", "_pthread_cond_signal", "_pthread_cond_broadcast",
    "_pthread_create", "_pthread_join", "_pthread_detach", "_pthread_mach_thread_np",
}

# Instructions a baseline x86-64 build never contains: fused multiply-adds
# would change results in the last bit; AVX registers would stop the plug-in
# on older processors.
FUSED_MULTIPLY_ADD = re.compile(r"\bvfn?m(add|sub)\w*")
WIDE_REGISTER = re.compile(r"%[yz]mm\d+")
# The row kernels compiled for AVX2 and AVX-512, which the plug-in chooses at
# run time by CPU detection: the only functions that may use ymm and zmm.
WIDE_UNITS = re.compile(r"lanes_avx(2|512)")


def read_plugins(build_dir):
    """Base name -> Effect for every plug-in in BUILD_DIR/plugins.txt (tab
    separated: base name, bundle, identity file, PiPL file)."""
    effects = {}
    with open(os.path.join(build_dir, "plugins.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            base, bundle, identity = line.rstrip("\n").split("\t")[:3]
            identity = os.path.join(build_dir, identity)
            with open(identity, encoding="utf-8") as g:
                fields = dict(l.split("=", 1) for l in g.read().splitlines() if "=" in l)
            missing = [k for k in ("name", "match_name", "version") if not fields.get(k)]
            if missing:
                raise SystemExit("check-macos-bundle: %s has no %s" % (identity, ", ".join(missing)))
            effects[base] = Effect(fields["name"], fields["match_name"], fields["version"],
                                   os.path.join(build_dir, bundle))
    if not effects:
        raise SystemExit("check-macos-bundle: no plug-ins in %s/plugins.txt" % build_dir)
    return effects


def tool(name):
    """Debian installs the LLVM 14 tools as name-14; fall back to name."""
    for candidate in (name + "-14", name):
        path = shutil.which(candidate)
        if path:
            return path
    raise SystemExit("check-macos-bundle: %s-14 not found (apt-get install llvm-14)" % name)


def run(*args):
    result = subprocess.run(args, capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError("%s failed: %s" % (" ".join(args), result.stderr.strip()))
    return result.stdout


def macho_problems(exe, effect):
    objdump, nm = tool("llvm-objdump"), tool("llvm-nm")
    problems = []

    kind = run("file", "-b", exe)
    if not kind.startswith("Mach-O 64-bit x86_64 bundle"):
        problems.append("file type is %r, not a Mach-O 64-bit x86_64 bundle" % kind.strip())

    header = run(objdump, "--macho", "--private-header", exe).split()
    if "BUNDLE" not in header or "X86_64" not in header:
        problems.append("Mach header is not filetype BUNDLE, cputype X86_64: %s" % " ".join(header))

    commands = run(objdump, "--macho", "--private-headers", exe)
    versions = re.findall(r"cmd LC_VERSION_MIN_MACOSX\s+cmdsize \d+\s+version (\S+)", commands)
    if versions != [MIN_MACOS]:
        problems.append("LC_VERSION_MIN_MACOSX is %s, not [%s]" % (versions, MIN_MACOS))
    # Load commands and segments that the dynamic loader of 10.13 doesn't
    # know (they come with newer deployment targets).
    for newer in ("LC_BUILD_VERSION", "LC_DYLD_CHAINED_FIXUPS", "LC_DYLD_EXPORTS_TRIE"):
        if newer in commands:
            problems.append("has %s, which macOS 10.13 does not read" % newer)
    if "LC_DYLD_INFO_ONLY" not in commands:
        problems.append("has no LC_DYLD_INFO_ONLY")
    segments = sorted(set(re.findall(r"^\s*cmd LC_SEGMENT_64\s+cmdsize \d+\s+segname (\S+)", commands, re.M)))
    if segments != ["__DATA", "__LINKEDIT", "__TEXT"]:
        problems.append("segments are %s, not __TEXT, __DATA and __LINKEDIT" % segments)

    dylibs = [line.split(" (")[0].strip()
              for line in run(objdump, "--macho", "--dylibs-used", exe).splitlines()[1:]
              if line.strip()]
    if dylibs != [SYSTEM_LIBRARY]:
        problems.append("libraries used are %s, not [%s]" % (dylibs, SYSTEM_LIBRARY))

    exported = {line.split()[-1]
                for line in run(nm, "--extern-only", "--defined-only", exe).splitlines()
                if line.strip()}
    if exported != EXPORTS:
        extra = sorted(exported - EXPORTS)
        problems.append("exports differ: missing %s, extra %s%s" % (
            sorted(EXPORTS - exported), extra[:10], " ..." if len(extra) > 10 else ""))

    imported = {line.split()[-1] for line in run(nm, "-u", exe).splitlines() if line.strip()}
    unknown = sorted(imported - ALLOWED_IMPORTS)
    if unknown:
        problems.append("imports outside the long-standing libSystem list: %s" % unknown)

    sections = run(objdump, "--macho", "--section-headers", exe)
    debug_map = [line for line in run(nm, "-a", exe).splitlines() if re.match(r"^[0-9a-f]+ - ", line)]
    if "__debug_" in sections or "__DWARF" in sections or debug_map:
        problems.append("carries debug information (%d debug-map entries)" % len(debug_map))
    if "__unwind_info" not in sections:
        problems.append("no __unwind_info section: EffectMain has no LSDA")
    else:
        problems += unwind_problems(run(objdump, "--macho", "--unwind-info", exe),
                                    run(nm, "--extern-only", "--defined-only", exe))

    with open(exe, "rb") as f:
        data = f.read()
    for text in (effect.name, effect.match_name):
        if text.encode() + b"\0" not in data:
            problems.append("executable lacks the C string %r" % text)

    code = run(objdump, "--macho", "--disassemble", "--no-show-raw-insn", exe)
    bad, function = set(), ""
    for line in code.splitlines():
        if line and not line[0].isspace() and line.endswith(":"):
            function = line
            continue
        bad.update(m.group(0) for m in FUSED_MULTIPLY_ADD.finditer(line))
        if not WIDE_UNITS.search(function):
            bad.update(m.group(0) for m in WIDE_REGISTER.finditer(line))
    bad = sorted(bad)
    if bad:
        problems.append("instructions beyond baseline x86-64: %s" % bad[:10])
    return problems


def unwind_problems(unwind, exports):
    """EffectMain catches every exception raised by a handler, so it must
    have an LSDA, and there must be a personality routine to use it."""
    problems = []
    count = re.search(r"Number of personality functions in array:\s+(0x[0-9a-f]+)", unwind)
    if not count or int(count.group(1), 16) < 1:
        problems.append("unwind information has no personality function")
    lsda_functions = {int(m.group(1), 16) for m in re.finditer(
        r"\[\d+\]: function offset=(0x[0-9a-f]+), LSDA offset=", unwind)}
    entry = [int(line.split()[0], 16) for line in exports.splitlines()
             if line.split()[-1:] == ["_EffectMain"]]
    if not entry or entry[0] not in lsda_functions:
        problems.append("EffectMain has no LSDA in the unwind information")
    return problems


def plist_problems(path, name, effect):
    try:
        with open(path, "rb") as f:
            info = plistlib.load(f)
    except Exception as e:  # any parse failure is a finding, not a crash
        return ["Info.plist does not parse: %s" % e]
    expected = {
        "CFBundlePackageType": "eFKT",
        "CFBundleSignature": "FXTC",
        "CFBundleExecutable": name,
        "CFBundleName": effect.name,
        "CFBundleIdentifier": IDENTIFIER_PREFIX + name,
        "CFBundleShortVersionString": effect.version,
        "CFBundleVersion": effect.version,
        "CFBundleInfoDictionaryVersion": "6.0",
        "LSMinimumSystemVersion": MIN_MACOS,
    }
    return ["Info.plist %s is %r, not %r" % (key, info.get(key), value)
            for key, value in expected.items() if info.get(key) != value]


def bundle_problems(bundle, name, effect):
    if not os.path.isdir(bundle):
        return ["%s is missing" % bundle]
    problems = []
    expected_files = {"Contents/Info.plist", "Contents/PkgInfo", "Contents/MacOS/" + name}
    present = {os.path.relpath(os.path.join(d, f), bundle)
               for d, _, files in os.walk(bundle) for f in files}
    for f in sorted(expected_files - present):
        problems.append("%s is missing" % f)
    for f in sorted(present - expected_files):
        problems.append("unexpected file %s" % f)

    pkginfo = os.path.join(bundle, "Contents", "PkgInfo")
    if os.path.isfile(pkginfo):
        with open(pkginfo, "rb") as f:
            data = f.read()
        if data != PKGINFO:
            problems.append("PkgInfo holds %r, not %r" % (data, PKGINFO))
    plist = os.path.join(bundle, "Contents", "Info.plist")
    if os.path.isfile(plist):
        problems += plist_problems(plist, name, effect)
    exe = os.path.join(bundle, "Contents", "MacOS", name)
    if os.path.isfile(exe):
        try:
            problems += macho_problems(exe, effect)
        except RuntimeError as e:
            problems.append(str(e))
    return problems


def check(effects, cases):
    failed = 0
    for name, effect in effects.items():
        problems = bundle_problems(effect.bundle, name, effect)
        if problems:
            failed += 1
            lines = ["FAIL %s.plugin" % name] + ["  - " + p for p in problems]
        else:
            lines = ["ok   %s.plugin" % name]
        print("\n".join(lines))
        cases.append(("%s.plugin" % name, "; ".join(problems) if problems else None,
                      "\n".join(lines)))
    print("macOS bundles: %d checked, %d with problems" % (len(effects), failed))
    return 1 if failed else 0


# --self-test: each case damages a copy of a good bundle and names a piece
# of the report it must cause. A check that lets the damage through fails.
def _write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def _edit_plist(key, value):
    def damage(bundle, name):
        path = os.path.join(bundle, "Contents", "Info.plist")
        with open(path, "rb") as f:
            info = plistlib.load(f)
        info[key] = value
        with open(path, "wb") as f:
            plistlib.dump(info, f)
    return damage


def _other_executable(effects):
    def damage(bundle, name):
        others = [os.path.join(e.bundle, "Contents", "MacOS", n) for n, e in effects.items()
                  if n != name and e.match_name != effects[name].match_name]
        others = [path for path in others if os.path.isfile(path)]
        if not others:
            raise RuntimeError("needs a second built bundle")
        shutil.copyfile(others[0], os.path.join(bundle, "Contents", "MacOS", name))
    return damage


# A stand-in plug-in built with the project's own compiler and link
# wrappers, so the damage is real Mach-O damage: each FIXTURE_* macro or
# flag adds one fault.
FIXTURE_SOURCE = r"""
#include <cstddef>
extern "C" void* aligned_alloc(std::size_t, std::size_t);  // macOS 10.15 and later
#define EXPORT extern "C" __attribute__((visibility("default")))
EXPORT int PluginDataEntryFunction(void* ref, int (*cb)(void*, const char*, const char*)) {
  return cb(ref, NAME, MATCH_NAME);
}
EXPORT int EffectMain(int cmd, double* v) {
#ifndef FIXTURE_NO_CATCH
  try { if (cmd < 0) throw cmd; } catch (int e) { return e; }
#endif
#ifdef FIXTURE_FMA
  v[0] = __builtin_fma(v[0], v[1], v[2]);
#endif
#ifdef FIXTURE_NEW_IMPORT
  return static_cast<int>(reinterpret_cast<std::size_t>(aligned_alloc(16, 32)));
#endif
  return cmd + static_cast<int>(v[0]);
}
EXPORT int ExtraFunction() { return 1; }
"""


def _fixture_executable(effect, cflags, exports=True):
    here = os.path.dirname(os.path.abspath(__file__))
    wrappers = os.path.join(here, "..", "cmake", "macos")

    def damage(bundle, name):
        work = os.path.join(os.path.dirname(bundle), "fixture")
        os.makedirs(work, exist_ok=True)
        src, obj = os.path.join(work, "plugin.cpp"), os.path.join(work, "plugin.o")
        _write(src, FIXTURE_SOURCE.encode())
        run(os.path.join(wrappers, "c++"), "-std=c++17", "-O2", "-fvisibility=hidden",
            '-DNAME="%s"' % effect.name, '-DMATCH_NAME="%s"' % effect.match_name,
            *([] if "-g" in cflags else ["-g0"]), *cflags, "-c", src, "-o", obj)
        link = [os.path.join(wrappers, "link-bundle"), "-o", os.path.join(bundle, "Contents", "MacOS", name), obj]
        if exports:
            link.append("-Wl,-exported_symbols_list," + os.path.join(wrappers, "exports.txt"))
        run(*link)
    return damage


def self_test(effects, name, results):
    if name not in effects:
        print("check-macos-bundle: no plug-in %s in the build's list" % name, file=sys.stderr)
        return 2
    effect = effects[name]
    cases = [
        ("stand-in executable without faults", _fixture_executable(effect, []), None),
        ("linked without the export list", _fixture_executable(effect, [], exports=False),
         "extra ['_ExtraFunction', "),
        ("calls a function newer than 10.13", _fixture_executable(effect, ["-DFIXTURE_NEW_IMPORT"]),
         "['_aligned_alloc']"),
        ("entry point without exception handling", _fixture_executable(effect, ["-DFIXTURE_NO_CATCH"]),
         "EffectMain has no LSDA"),
        ("fused multiply-add", _fixture_executable(effect, ["-DFIXTURE_FMA", "-mfma"]), "beyond baseline"),
        ("debug information", _fixture_executable(effect, ["-g"]), "debug information"),
        ("PkgInfo with a newline",
         lambda b, n: _write(os.path.join(b, "Contents", "PkgInfo"), PKGINFO + b"\n"), "PkgInfo holds"),
        ("application package type", _edit_plist("CFBundlePackageType", "APPL"), "CFBundlePackageType"),
        ("wrong version", _edit_plist("CFBundleVersion", "1.0"), "CFBundleVersion"),
        ("truncated Info.plist",
         lambda b, n: _write(os.path.join(b, "Contents", "Info.plist"), b"<?xml version="), "does not parse"),
        ("missing executable", lambda b, n: os.remove(os.path.join(b, "Contents", "MacOS", n)),
         "Contents/MacOS/%s is missing" % name),
        ("stray file", lambda b, n: _write(os.path.join(b, "Contents", "notes.txt"), b""), "unexpected file"),
        ("Linux program as executable",
         lambda b, n: shutil.copyfile(sys.executable if os.path.isfile(sys.executable) else "/bin/sh",
                                      os.path.join(b, "Contents", "MacOS", n)), "not a Mach-O"),
        ("another effect's executable", _other_executable(effects), "lacks the C string"),
    ]
    # Each line says that it is a case of the checker's own, not a verdict on
    # a bundle of the build.
    def run_case(index, case):
        title, damage, expected = case
        what = "a stand-in it must pass" if expected is None else "damage it must report"
        bundle = os.path.join(tmp, str(index), name + ".plugin")
        shutil.copytree(effect.bundle, bundle, symlinks=True)
        try:
            damage(bundle, name)
        except RuntimeError as e:
            return title, "could not damage the copy: %s" % e, what
        report = "\n".join(bundle_problems(bundle, name, effect))
        if (expected in report) if expected else not report:
            return title, None, what
        return title, "expected %s, got:\n%s" % (
            "a report with %r" % expected if expected else "no report", report or "(none)"), what

    print("The bundle checker's own cases (copies of %s.plugin, each damaged in one way):" % name)
    failures = 0
    with tempfile.TemporaryDirectory() as tmp, ThreadPoolExecutor(max_workers=4) as pool:
        for title, problem, what in pool.map(lambda ic: run_case(*ic), enumerate(cases)):
            failures += problem is not None
            line = "  checker's own case %s: %s (%s)" % (
                "ok" if problem is None else "FAILED", title, what)
            if problem is not None:
                line += ": " + problem
            print(line)
            results.append(("checker's own case: " + title, problem, line))
    print("bundle checker's own cases: %d, %d failed" % (len(cases), failures))
    return 1 if failures else 0


def compile_flag_problems(build_dir):
    """The pixel arithmetic is exact to the bit: no contraction of
    multiply-adds, no fast-math, no -march; shipped code has no debug
    information."""
    problems = []
    with open(os.path.join(build_dir, "compile_commands.json")) as f:
        commands = json.load(f)
    if not commands:
        problems.append("no compile commands in %s" % build_dir)
    for entry in commands:
        args = entry.get("command", "").split()
        where = os.path.relpath(entry.get("file", "?"))
        for flag in ("-ffp-contract=off", "-O2", "-g0"):
            if flag not in args:
                problems.append("%s: compiled without %s" % (where, flag))
        for flag in args:
            if flag in ("-ffast-math", "-Ofast", "-g") or flag.startswith(("-march", "-ffp-contract=f")):
                problems.append("%s: compiled with %s" % (where, flag))

    # What the wrapper passes on to the compiler proper, even when asked for
    # the opposite.
    here = os.path.dirname(os.path.abspath(__file__))
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "probe.cpp")
        _write(src, b"double f(double a, double b, double c) { return a * b + c; }\n")
        result = subprocess.run(
            [os.path.join(here, "..", "cmake", "macos", "c++"), "-###", "-O2", "-ffast-math",
             "-ffp-contract=fast", "-c", src, "-o", os.path.join(tmp, "probe.o")],
            capture_output=True, text=True)
    cc1 = [line for line in result.stderr.splitlines() if '"-cc1"' in line]
    if len(cc1) != 1:
        problems.append("no compiler command from the wrapper: %s" % result.stderr.strip()[-500:])
    else:
        args = re.findall(r'"([^"]*)"', cc1[0])
        contract = [a for a in args if a.startswith("-ffp-contract=")]
        if contract[-1:] != ["-ffp-contract=off"]:
            problems.append("compiler gets %s, not -ffp-contract=off last" % contract)
        unsafe = [a for a in args if a in ("-ffast-math", "-menable-unsafe-fp-math", "-mreassociate",
                                           "-menable-no-infs", "-menable-no-nans", "-ffinite-math-only")]
        if unsafe:
            problems.append("compiler gets fast-math options %s" % unsafe)
        if "x86_64-unknown-macosx10.13.0-unknown" not in args:
            problems.append("compiler does not target x86_64 macOS 10.13")
    for p in problems:
        print("  - " + p)
    print("macOS compile flags: %s" % ("problems" if problems else "ok"))
    return problems


def main(argv):
    report = None
    if argv[:1] == ["--junit"] and len(argv) > 1:
        report, argv = argv[1], argv[2:]
    cases = []
    if len(argv) in (2, 3) and argv[0] == "--self-test":
        effects = read_plugins(argv[1])
        suite = "macOS bundle checker's own cases"
        code = self_test(effects, argv[2] if len(argv) == 3 else next(iter(effects)), cases)
    elif len(argv) == 2 and argv[0] == "--compile-flags":
        suite = "macOS compile flags"
        problems = compile_flag_problems(argv[1])
        cases.append(("compile flags of %s" % argv[1], "; ".join(problems) if problems else None,
                      "\n".join(problems)))
        code = 1 if problems else 0
    elif len(argv) == 1 and not argv[0].startswith("-"):
        suite = "macOS bundles"
        code = check(read_plugins(argv[0]), cases)
    else:
        print(__doc__, file=sys.stderr)
        return 2
    if report:
        junit_report.write(report, suite, cases)
    return code


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
