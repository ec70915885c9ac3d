#!/usr/bin/env bash
# Runs a command on a private Xvfb display. The server picks a free display
# number itself (-displayfd), so tests started side by side never meet on
# one display, as two "xvfb-run -a" started in the same second can.
set -euo pipefail
dir=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
mkfifo "$dir/number"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/number" >"$dir/log" 2>&1 &
pid=$!
if ! read -r -t 20 num <"$dir/number"; then
  echo "xvfb-test: Xvfb did not start" >&2
  cat "$dir/log" >&2
  exit 1
fi
rc=0
DISPLAY=":$num" "$@" || rc=$?
exit $rc
