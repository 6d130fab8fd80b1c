#!/bin/sh
# Usage: check_instructions.sh PLUGIN_FILE
# Fails when the plug-in file's code holds a fused multiply-add (any
# vfmadd/vfmsub/vfnmadd/vfnmsub form), or when an instruction encoded for
# AVX or wider (a "v" mnemonic) appears in a function outside the row-kernel
# units built for those instruction sets (namespaces lanes_avx2 and
# lanes_avx512): baseline code must run on any x86-64 processor, and an
# inline function compiled in a wide unit must not have been kept for
# baseline callers.
set -eu
listing=$(mktemp)
trap 'rm -f "$listing"' EXIT
objdump -d --no-show-raw-insn -C "$1" >"$listing"
awk -v file="$1" '
  /^[0-9a-f]+ <.*>:$/ { fn = $0; functions++; next }
  /\tvfn?m(add|sub)/ { print file ": fused multiply-add in " fn ": " $0; bad++; next }
  /\tv[a-z0-9]+[ \t]/ || /\tv[a-z0-9]+$/ {
    if (fn !~ /lanes_avx(2|512)::/) { print file ": AVX instruction outside a wide unit, in " fn ": " $0; bad++ }
    wide++
  }
  END {
    if (functions == 0) { print file ": no function symbols to check"; exit 1 }
    if (bad > 0) exit 1
    print file ": " functions " functions, " wide + 0 " AVX instructions, all in the wide units; no fused multiply-add"
  }' "$listing"
