#!/bin/sh
# Usage: check_exports.sh PLUGIN_FILE
# Fails unless the file's dynamic symbol table defines exactly the two entry
# points of a plug-in.
set -eu
got=$(nm -D --defined-only "$1" | awk '{print $NF}' | sort | tr '\n' ' ')
want="EffectMain PluginDataEntryFunction "
if [ "$got" != "$want" ]; then
  echo "$1 exports: $got"
  echo "expected:  $want"
  exit 1
fi
echo "$1: exports $got"
