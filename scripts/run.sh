#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the debugger
# build/bin/mvxgui, with the simulated hardware build/bin/hwsim serving the
# default board (a first-core chip behind a TAPSTICK2 adapter) unless an
# hwsim of this user already serves the runtime folder. Arguments go to mvxgui.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh

bin=build/bin

# A new user sees the generated sample chips in the Configuration dialog:
# they are registered, with their folder, when the registry names no chip.
reg=${MVX_REGISTRY:-${XDG_CONFIG_HOME:-$HOME/.config}/mvx/registry.ini}
root='HKEY_LOCAL_MACHINE\SOFTWARE\ORQ Electronics Tools\DIDAVO'
if ! grep -qF "[$root\ZJQ0.DEV]" "$reg" 2>/dev/null; then
  mkdir -p -m 0700 "$(dirname "$reg")"
  {
    echo "[$root\ZJQ0.DEV]"
    for f in build/devices/df*.zjq; do
      [ -e "$f" ] || continue
      name=$(basename "$f" .zjq)
      echo "\"zCX$name\"=sz:\"$name.zjq\""
    done
    echo "[$root\ZJQ0.PM]"
    echo '"Dev"=sz:"Samples"'
    echo "[$root\Samples]"
    echo "\"Dir\"=sz:\"$PWD/build/devices\""
  } >>"$reg"
fi
rt=${MVX_RUNTIME_DIR:-${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/mvx}}
rt=${rt:-/tmp/mvx-$(id -u)}
mkdir -p -m 0700 "$rt"

sim_pid=
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
}
trap stop_sim EXIT

# An hwsim of this user that serves the folder keeps its control socket there.
sim_running() {
  [ -S "$rt/hwsim.ctl" ] && pgrep -u "$(id -u)" -x hwsim >/dev/null
}

if [ -x "$bin/hwsim" ] && ! sim_running; then
  chip=$PWD/build/devices/df0103.zjq
  fifo=$(mktemp -u "$rt/run-hwsim.XXXXXX")
  mkfifo -m 0600 "$fifo"
  "$bin/hwsim" --dir "$rt" "tapstick2:chip=$chip" >"$fifo" &
  sim_pid=$!
  # hwsim says "ready" once its endpoints exist.
  if ! read -r line <"$fifo" || [ "$line" != ready ]; then
    rm -f "$fifo"
    echo "run.sh: hwsim did not start" >&2
    exit 1
  fi
  rm -f "$fifo"
  echo "hwsim serves the default board in $rt (pid $sim_pid)"
fi

# Without a display the program runs on a virtual one when xvfb-run is there.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  MVX_RUNTIME_DIR="$rt" xvfb-run -a "$bin/mvxgui" "$@"
else
  MVX_RUNTIME_DIR="$rt" "$bin/mvxgui" "$@"
fi
