#!/usr/bin/env bash
# unity-check.sh [build-dir] TARGET...: compiles all test files of each
# batched test program as one unit (syntax only), so that a file-local name
# declared in two of its files shows up whichever batches the files fall in.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build
if [ $# -gt 0 ] && [ -d "$1" ]; then build=$1; shift; fi
[ $# -gt 0 ] || { echo "usage: $0 [build-dir] TARGET..." >&2; exit 2; }
rc=0
for target in "$@"; do
  dir=$(find "$build" -name CMakeFiles -prune -o -type d -name "${target}_batches" -print | head -1)
  [ -n "$dir" ] || { echo "$target: no batches (configure first)" >&2; rc=1; continue; }
  all="$(realpath "$dir")/all.cxx"
  cat "$dir"/batch_*.cpp | grep '^#include' > "$all"
  # The compile command of the first batch, made to read the whole unit.
  cmd=$(python3 -c '
import json, sys
for e in json.load(open(sys.argv[1])):
    if e["file"].endswith(sys.argv[2]):
        print(e["command"]); break' "$build/compile_commands.json" "$dir/batch_0.cpp")
  [ -n "$cmd" ] || { echo "$target: no compile command" >&2; rc=1; continue; }
  cmd=$(sed -E 's/ -o [^ ]+/ /; s/ -c [^ ]+/ /; s/ -M[DTF]( [^ -][^ ]*)?//g; s/^[^ ]*ccache //' <<<"$cmd")
  if (cd "$build" && eval "$cmd -fsyntax-only -fmax-errors=20 \"$all\""); then
    echo "$target: $(wc -l < "$all") test files, no clash"
  else
    rc=1
  fi
done
exit $rc
