#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest. Says at
# the end how long each step took and how many tests ran.
set -euo pipefail
cd "$(dirname "$0")/.."

names=() times=()
timed() { # timed NAME COMMAND...: runs COMMAND and keeps its seconds
  local name=$1 t0=$SECONDS rc=0
  shift
  "$@" || rc=$?
  names+=("$name") times+=($((SECONDS - t0)))
  return $rc
}
summary() {
  local rc=$? line="" i count
  set +e
  for i in "${!names[@]}"; do line+="${line:+, }${names[$i]} ${times[$i]} s"; done
  count=$(ctest --test-dir build -N 2>/dev/null | sed -n 's/^Total Tests: //p')
  echo "Times: ${line:-none}; total $SECONDS s; ${count:-0} tests"
  exit $rc
}
trap summary EXIT

timed set-up scripts/setup.sh
timed configure scripts/build.sh configure
timed build scripts/build.sh compile
timed tests ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
timed fuzz-replay scripts/fuzz-replay.sh
timed tidy scripts/tidy.sh
