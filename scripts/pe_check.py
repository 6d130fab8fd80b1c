#!/usr/bin/env python3
"""Checks a Windows x64 plug-in file without running it.

    pe_check.py [--junit REPORT.xml] PLUGIN.aex EXPECTED.pipl [PLUGIN.aex EXPECTED.pipl ...]

For each file: a PE32+ x86-64 DLL; exports exactly EffectMain and
PluginDataEntryFunction by name; imports only Windows system DLLs; carries
exactly one resource of type "PIPL", id 16000, language 1033, whose bytes equal
the generated .pipl file; no fused multiply-add (the effects' arithmetic rounds
every product, and a fused one would change the rendered bits); and no
instruction moves a 32- or 64-byte vector with an aligned move (vmovapd,
vmovdqa64, vmovntps, ...) to or from the stack.
Win64 aligns the stack to 16 bytes only, and GCC targeting Win64 may assume 32
or 64 when it spills a ymm or zmm register; such a move faults on Windows
whenever the frame lands on an odd 16 bytes (Wine's threads happen not to, so
running the tests there can't show it). The code is disassembled with
$QV_OBJDUMP, by default x86_64-w64-mingw32-objdump.

Prints one line per file, and with --junit writes them as a JUnit report (one
case per file); exits 1 on any fault.
"""
import os
import re
import struct
import subprocess
import sys

# The shared report writer beside this script, imported without leaving
# compiled files in the source tree.
sys.dont_write_bytecode = True
import junit_report  # noqa: E402

EXPORTS = {"EffectMain", "PluginDataEntryFunction"}
# DLLs every Windows x64 system has; a MinGW runtime DLL (libwinpthread-1.dll,
# libstdc++-6.dll, libgcc_s_seh-1.dll) would keep the host from loading us.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll", "ntdll.dll", "user32.dll",
               "advapi32.dll", "ucrtbase.dll"}
PIPL_ID = 16000
LANG_EN_US = 1033


OBJDUMP = os.environ.get("QV_OBJDUMP") or "x86_64-w64-mingw32-objdump"
# "  140001a2c:\tvmovapd %ymm0,0x20(%rsp)" (AT&T syntax, no raw bytes).
INSN = re.compile(r"^\s*([0-9a-f]+):\s+(.*)$")
# Moves that fault on a misaligned address: the aligned and the non-temporal
# ones (the unaligned vmovups/vmovupd/vmovdqu* never do).
ALIGNED_MOVE = re.compile(r"\b(vmovap[sd]|vmovdqa(?:32|64)?|vmovnt(?:p[sd]|dqa?))\s")
WIDE_REGISTER = re.compile(r"%[yz]mm\d+\b")
# A memory operand whose base register is the stack or frame pointer:
# "0x20(%rsp)", "-0x40(%rbp)", "(%rsp,%rax,8)".
STACK_OPERAND = re.compile(r"\(%r[sb]p[,)]")
# Fused multiply-adds of every form: vfmadd231pd, vfnmsub132ss, vfmaddsub213ps, ...
FUSED = re.compile(r"^vfn?m(add|sub)")


class PeError(Exception):
    pass


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise PeError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        machine, nsections, _, _, _, opt_size, characteristics = struct.unpack_from(
            "<HHIIIHH", data, pe + 4)
        if machine != 0x8664:
            raise PeError("machine 0x%04x is not x86-64" % machine)
        if not characteristics & 0x2000:
            raise PeError("not a DLL")
        opt = pe + 24
        if self.u16(opt) != 0x20B:
            raise PeError("not PE32+")
        ndirs = self.u32(opt + 108)
        self.dirs = [struct.unpack_from("<II", data, opt + 112 + 8 * i) for i in range(ndirs)]
        self.sections = []
        sec = opt + opt_size
        for i in range(nsections):
            vsize, va, rawsize, rawptr = struct.unpack_from("<IIII", data, sec + 40 * i + 8)
            self.sections.append((va, max(vsize, rawsize), rawptr, rawsize))

    def u16(self, off):
        return struct.unpack_from("<H", self.data, off)[0]

    def u32(self, off):
        return struct.unpack_from("<I", self.data, off)[0]

    def off(self, rva):
        for va, size, rawptr, rawsize in self.sections:
            if va <= rva < va + size:
                if rva - va >= rawsize:
                    raise PeError("RVA 0x%x has no file data" % rva)
                return rawptr + rva - va
        raise PeError("RVA 0x%x is in no section" % rva)

    def cstr(self, rva):
        start = self.off(rva)
        end = self.data.index(b"\0", start)
        return self.data[start:end].decode("ascii")

    def directory(self, index):
        if index >= len(self.dirs):
            return 0, 0
        return self.dirs[index]

    def exports(self):
        rva, size = self.directory(0)
        if rva == 0 or size == 0:
            return []
        e = self.off(rva)
        nfuncs, nnames, _, names_rva = struct.unpack_from("<IIII", self.data, e + 20)
        names = [self.cstr(self.u32(self.off(names_rva) + 4 * i)) for i in range(nnames)]
        if nfuncs != nnames:
            names.append("(%d exports by ordinal only)" % (nfuncs - nnames))
        return names

    def imports(self):
        rva, size = self.directory(1)
        dlls = []
        if rva == 0 or size == 0:
            return dlls
        d = self.off(rva)
        while True:
            name_rva = self.u32(d + 12)
            if name_rva == 0:
                return dlls
            dlls.append(self.cstr(name_rva))
            d += 20

    def _entries(self, base, table):
        named, ids = self.u16(table + 12), self.u16(table + 14)
        out = []
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, table + 16 + 8 * i)
            if name & 0x80000000:
                s = base + (name & 0x7FFFFFFF)
                n = self.u16(s)
                key = self.data[s + 2:s + 2 + 2 * n].decode("utf-16-le")
            else:
                key = name
            out.append((key, target & 0x7FFFFFFF, bool(target & 0x80000000)))
        return out

    def resources(self, rtype):
        """{(id, language): bytes} of every resource of one type."""
        rva, size = self.directory(2)
        if rva == 0 or size == 0:
            return {}
        base = self.off(rva)
        found = {}
        for key, sub, is_dir in self._entries(base, base):
            if key != rtype or not is_dir:
                continue
            for rid, sub2, is_dir2 in self._entries(base, base + sub):
                if not is_dir2:
                    raise PeError("resource %s/%s has no language level" % (rtype, rid))
                for lang, leaf, is_dir3 in self._entries(base, base + sub2):
                    if is_dir3:
                        raise PeError("resource %s/%s/%s is not data" % (rtype, rid, lang))
                    data_rva, data_size = struct.unpack_from("<II", self.data, base + leaf)
                    start = self.off(data_rva)
                    found[(rid, lang)] = self.data[start:start + data_size]
        return found


def scan_code(path):
    """(number of instructions, [(address, instruction)] of every aligned
    32- or 64-byte move to or from the stack, [(address, instruction)] of
    every fused multiply-add) in the file's code."""
    try:
        run = subprocess.run([OBJDUMP, "-d", "--no-show-raw-insn", path],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                             universal_newlines=True, check=False)
    except OSError as e:
        raise PeError("can't disassemble with %s (binutils-mingw-w64-x86-64): %s"
                      % (OBJDUMP, e))
    if run.returncode != 0:
        raise PeError("%s -d failed: %s" % (OBJDUMP, run.stderr.strip()))
    count, moves, fused = 0, [], []
    for line in run.stdout.splitlines():
        m = INSN.match(line)
        if not m:
            continue
        count += 1
        text = " ".join(m.group(2).split())
        if (ALIGNED_MOVE.search(text) and WIDE_REGISTER.search(text)
                and STACK_OPERAND.search(text)):
            moves.append((m.group(1), text))
        if FUSED.match(text):
            fused.append((m.group(1), text))
    if count == 0:
        raise PeError("%s found no code to check" % OBJDUMP)
    return count, moves, fused


def listed(found):
    return "; ".join("%s: %s" % m for m in found[:8]) + ("; ..." if len(found) > 8 else "")


def check(path, pipl_path):
    faults = []
    with open(path, "rb") as f:
        pe = Pe(f.read())
    exports = sorted(pe.exports())
    if set(exports) != EXPORTS or len(exports) != len(EXPORTS):
        faults.append("exports %s, expected exactly %s" % (exports, sorted(EXPORTS)))
    foreign = [d for d in pe.imports()
               if d.lower() not in SYSTEM_DLLS and not d.lower().startswith("api-ms-win-")]
    if foreign:
        faults.append("imports non-system DLLs %s" % foreign)
    pipl = pe.resources("PIPL")
    if list(pipl) != [(PIPL_ID, LANG_EN_US)]:
        faults.append("PIPL resources %s, expected exactly [(%d, %d)]"
                      % (sorted(pipl), PIPL_ID, LANG_EN_US))
    else:
        with open(pipl_path, "rb") as f:
            expected = f.read()
        actual = pipl[(PIPL_ID, LANG_EN_US)]
        if actual != expected:
            at = next((i for i, (a, b) in enumerate(zip(actual, expected)) if a != b),
                      min(len(actual), len(expected)))
            faults.append("PIPL bytes differ from %s at offset %d (%d bytes, expected %d)"
                          % (pipl_path, at, len(actual), len(expected)))
    instructions, moves, fused = scan_code(path)
    if moves:
        faults.append("aligned 32/64-byte vector moves on the stack (%d), which fault on a "
                      "16-byte aligned Win64 stack: %s" % (len(moves), listed(moves)))
    if fused:
        faults.append("fused multiply-adds (%d): %s" % (len(fused), listed(fused)))
    return (faults, exports, pe.imports(), len(pipl.get((PIPL_ID, LANG_EN_US), b"")),
            instructions)


def main(argv):
    report = None
    if argv[1:2] == ["--junit"] and len(argv) > 2:
        report, argv = argv[2], argv[:1] + argv[3:]
    if len(argv) < 3 or len(argv) % 2 != 1:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    failed = 0
    cases = []
    for path, pipl_path in zip(argv[1::2], argv[2::2]):
        try:
            faults, exports, imports, pipl_size, instructions = check(path, pipl_path)
        except (PeError, OSError, struct.error, ValueError) as e:
            faults, exports, imports, pipl_size, instructions = [str(e)], [], [], 0, 0
        if faults:
            failed += 1
            lines = ["FAIL %s: %s" % (path, fault) for fault in faults]
        else:
            lines = ["ok   %s: exports %s; imports %s; PIPL 16000/1033 %d bytes as generated; "
                     "no fused multiply-add and no aligned 32/64-byte stack move in %d instructions"
                     % (path, ", ".join(exports), ", ".join(imports), pipl_size, instructions)]
        print("\n".join(lines))
        cases.append((os.path.basename(path), "; ".join(faults) if faults else None,
                      "\n".join(lines)))
    print("pe check: %d passed, %d failed" % (len(argv) // 2 - failed, failed))
    if report:
        junit_report.write(report, "Windows plug-in files", cases)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
