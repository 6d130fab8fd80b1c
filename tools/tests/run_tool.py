#!/usr/bin/env python3
"""Runs qv_render once and checks what it did.

  run_tool.py --tool EXE [--emulator 'A|B|C'] [checks] -- ARGS...

Checks:
  --exit N            expected exit code (default 0)
  --stderr TEXT       TEXT occurs in the standard error (may repeat)
  --stdout-re RE      RE matches in the standard output (may repeat)
  --image FILE        FILE is a valid PNG or PAM (by its name) ...
  --size WxH          ... of this size
  --bits N            ... with N bits per channel
  --matte             ... whose opaque pixels are grey and span dark to bright
  --same-as ARGS      another run with ARGS (one shell-quoted string) prints
                      the same frame checksum
  --differs-from ARGS another run with ARGS prints a different checksum

Where the tool runs and what it leaves:
  --cwd DIR           run the tool in DIR
  --file-limit BYTES  the largest file the tool may write (POSIX only)
  --memory-limit BYTES  the tool's address space (POSIX only)
  --fresh DIR         DIR is made empty before the run
  --before FILE       FILE holds an earlier file's bytes before the run ...
  --still FILE        ... and still holds them after it
  --folder DIR=NAMES  after the run DIR holds exactly the files NAMES
                      (comma-separated; none when empty)

Every image also has to hold more than one value. Reads PNG with zlib only
(no imaging library), checking every chunk's CRC.
"""
import argparse
import os
import re
import shlex
import shutil
import struct
import subprocess
import sys
import zlib


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


EARLIER = b"an earlier file, to be kept or replaced whole\n"


def run(cmd, cwd=None, limits=()):
    def set_limits():
        import resource
        for which, value in limits:
            resource.setrlimit(which, (value, value))
    p = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       universal_newlines=True, timeout=120, cwd=cwd,
                       preexec_fn=set_limits if limits else None)
    return p.returncode, p.stdout, p.stderr


def checksum(cmd):
    code, out, err = run(cmd)
    m = re.search(r"checksum (0x[0-9a-f]{16})", out)
    if code != 0 or not m:
        fail("%s exited %d without a checksum:\n%s%s" % (" ".join(cmd), code, out, err))
    return m.group(1)


def read_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        fail("no PNG signature")
    pos, chunks = 8, []
    while pos < len(data):
        if pos + 12 > len(data):
            fail("PNG chunk cut short")
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) & 0xFFFFFFFF != crc:
            fail("PNG chunk %r has a bad CRC" % kind)
        chunks.append((kind, body))
        pos += 12 + length
    if not chunks or chunks[0][0] != b"IHDR" or chunks[-1][0] != b"IEND":
        fail("PNG does not start with IHDR and end with IEND")
    w, h, bits, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunks[0][1])
    if colour != 6 or interlace != 0 or bits not in (8, 16):
        fail("PNG is not non-interlaced RGBA of 8 or 16 bits (type %d, %d bits)" % (colour, bits))
    raw = zlib.decompress(b"".join(b for k, b in chunks if k == b"IDAT"))
    bpp = 4 * bits // 8
    stride = w * bpp
    if len(raw) != h * (stride + 1):
        fail("PNG image data has %d bytes, not %d" % (len(raw), h * (stride + 1)))
    rows, prev = [], bytearray(stride)
    for y in range(h):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if f == 0:
                pred = 0
            elif f == 1:
                pred = a
            elif f == 2:
                pred = b
            elif f == 3:
                pred = (a + b) // 2
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
            else:
                fail("PNG row %d has filter type %d" % (y, f))
            line[i] = (line[i] + pred) & 0xFF
        rows.append(bytes(line))
        prev = line
    return w, h, bits, b"".join(rows)


def read_pam(data):
    end = data.find(b"ENDHDR\n")
    if not data.startswith(b"P7\n") or end < 0:
        fail("no PAM header")
    fields = dict(l.split(None, 1) for l in data[3:end].decode().splitlines() if l.strip())
    w, h, maxval = int(fields["WIDTH"]), int(fields["HEIGHT"]), int(fields["MAXVAL"])
    if fields.get("DEPTH") != "4" or fields.get("TUPLTYPE") != "RGB_ALPHA":
        fail("PAM is not RGB_ALPHA")
    bits = {255: 8, 65535: 16}.get(maxval)
    if bits is None:
        fail("PAM MAXVAL %d" % maxval)
    pixels = data[end + 7:]
    if len(pixels) != w * h * 4 * bits // 8:
        fail("PAM has %d bytes of pixels, not %d" % (len(pixels), w * h * 4 * bits // 8))
    return w, h, bits, pixels


def check_image(path, args):
    data = open(path, "rb").read()
    w, h, bits, pixels = (read_png if path.lower().endswith(".png") else read_pam)(data)
    if args.size and "%dx%d" % (w, h) != args.size:
        fail("image is %dx%d, not %s" % (w, h, args.size))
    if args.bits and bits != args.bits:
        fail("image has %d bits per channel, not %d" % (bits, args.bits))
    fmt = ">%d%s" % (len(pixels) // (bits // 8), "B" if bits == 8 else "H")
    values = struct.unpack(fmt, pixels)
    px = [values[i:i + 4] for i in range(0, len(values), 4)]
    if len(set(px)) < 2:
        fail("every pixel is %r" % (px[0],))
    if args.matte:
        top = (1 << bits) - 1
        opaque = [p for p in px if p[3] == top]
        if not opaque:
            fail("no opaque pixel")
        if any(p[0] != p[1] or p[1] != p[2] for p in opaque):
            fail("the matte is not grey")
        lo, hi = min(p[0] for p in opaque), max(p[0] for p in opaque)
        if lo > top * 0.05 or hi < top * 0.5:
            fail("the matte only spans %d to %d of %d" % (lo, hi, top))


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tool", required=True)
    ap.add_argument("--emulator", default="")
    ap.add_argument("--exit", type=int, default=0)
    ap.add_argument("--stderr", action="append", default=[])
    ap.add_argument("--stdout-re", action="append", default=[])
    ap.add_argument("--image")
    ap.add_argument("--size")
    ap.add_argument("--bits", type=int)
    ap.add_argument("--matte", action="store_true")
    ap.add_argument("--same-as")
    ap.add_argument("--differs-from")
    ap.add_argument("--cwd")
    ap.add_argument("--file-limit", type=int)
    ap.add_argument("--memory-limit", type=int)
    ap.add_argument("--fresh", action="append", default=[])
    ap.add_argument("--before", action="append", default=[])
    ap.add_argument("--still", action="append", default=[])
    ap.add_argument("--folder", action="append", default=[])
    ap.add_argument("args", nargs=argparse.REMAINDER)
    a = ap.parse_args()
    tool_args = a.args[1:] if a.args[:1] == ["--"] else a.args
    prefix = [e for e in a.emulator.split("|") if e] + [a.tool]

    for folder in a.fresh:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    for path in a.before:
        with open(path, "wb") as f:
            f.write(EARLIER)
    limits = []
    if a.file_limit is not None or a.memory_limit is not None:
        import resource
        if a.file_limit is not None:
            limits.append((resource.RLIMIT_FSIZE, a.file_limit))
        if a.memory_limit is not None:
            limits.append((resource.RLIMIT_AS, a.memory_limit))

    code, out, err = run(prefix + tool_args, a.cwd, limits)
    if code != a.exit:
        fail("exit %d, expected %d\nstdout:\n%s\nstderr:\n%s" % (code, a.exit, out, err))
    for text in a.stderr:
        if text not in err:
            fail("standard error lacks %r:\n%s" % (text, err))
    for pattern in a.stdout_re:
        if not re.search(pattern, out):
            fail("standard output doesn't match %r:\n%s" % (pattern, out))
    for path in a.still:
        with open(path, "rb") as f:
            if f.read() != EARLIER:
                fail("%s no longer holds the earlier file" % path)
    for spec in a.folder:
        folder, _, names = spec.rpartition("=")
        expected = sorted(n for n in names.split(",") if n)
        found = sorted(os.listdir(folder))
        if found != expected:
            fail("%s holds %s, expected %s" % (folder, found or "nothing", expected or "nothing"))
    if a.image:
        check_image(a.image, a)
    if a.same_as is not None or a.differs_from is not None:
        m = re.search(r"checksum (0x[0-9a-f]{16})", out)
        if not m:
            fail("no checksum printed:\n" + out)
        mine = m.group(1)
        if a.same_as is not None and checksum(prefix + shlex.split(a.same_as)) != mine:
            fail("%r and %r render different frames" % (tool_args, a.same_as))
        if a.differs_from is not None and checksum(prefix + shlex.split(a.differs_from)) == mine:
            fail("%r renders the same frame as %r" % (tool_args, a.differs_from))
    print("ok")


if __name__ == "__main__":
    main()
