#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the debugger
# build/bin/mvxgui, with the simulated hardware build/bin/hwsim serving the
# default board (a first-core chip behind a TAPSTICK2 adapter) unless an
# hwsim of this user already serves the runtime folder. Arguments go to mvxgui.
set -euo pipefail
cd "$(dirname "$0")/.."

# The program needs a display: say so at once rather than start unseen.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "run.sh: no display (DISPLAY is not set)." >&2
  echo "Run it from a desktop session, or on a virtual display: xvfb-run -a scripts/run.sh" >&2
  exit 1
fi

# Set-up and configuration only when their inputs changed since the last
# run; the build itself finds what changed.
stamp=build/.run-setup
if [ ! -e "$stamp" ] || [ scripts/setup.sh -nt "$stamp" ]; then
  scripts/setup.sh
  mkdir -p build && touch "$stamp"
fi
if [ ! -e build/build.ninja ]; then
  scripts/build.sh configure
fi
scripts/build.sh compile

bin=build/bin

# A new user sees the generated sample chips of both cores in the
# Configuration dialog: when the registry names no chip, the device-file
# installer installs the sample package laid over build/devices (silent
# "devsetup /X") into the tools' root, which is written when absent.
installers/devsetup/register_samples.sh build ||
  echo "run.sh: the sample chips are not registered; the Configuration dialog lists none" >&2
rt=${MVX_RUNTIME_DIR:-${XDG_RUNTIME_DIR:+$XDG_RUNTIME_DIR/mvx}}
rt=${rt:-/tmp/mvx-$(id -u)}
mkdir -p -m 0700 "$rt"

sim_pid=
trap 'stop_sim' EXIT

# An hwsim of this user that serves the folder keeps its control socket
# there; run.sh notes in the folder which board the one it started serves.
note=$rt/run-hwsim.board
sim_running() {
  [ -S "$rt/hwsim.ctl" ] && pgrep -u "$(id -u)" -x hwsim >/dev/null
}
stop_sim() {
  if [ -n "$sim_pid" ]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
    rm -f "$note"
  fi
}

if sim_running; then
  if [ -r "$note" ]; then
    echo "run.sh: reusing the hwsim running in $rt: $(cat "$note")"
  else
    echo "run.sh: reusing the hwsim running in $rt (not started by run.sh: its board and chip are its own)"
  fi
elif [ -x "$bin/hwsim" ]; then
  chip=$PWD/build/devices/df0103.zjq
  # The chip's security ID is the program's default ID code, so that the
  # defaults connect.
  id=$(sed -n 's/^DefaultIdCode=\([0-9A-Fa-f]\{20\}\)\r*$/\1/p' "$bin/mvxgui.ini" | head -n 1)
  board="tapstick2:chip=$chip${id:+,id=$id}"
  # ---- The ORBPOD beside it (issue 105) ----
  # An ORBPOD emulator with chip df0520 as a second board, unless
  # MVX_RUN_ORBPOD=0: the debugger then starts with the emulator's driver,
  # and with df0520 chosen the emulator's windows (coverage and the rest)
  # open from the menus.
  boards=("$board") also=
  if [ "${MVX_RUN_ORBPOD:-1}" != 0 ]; then
    boards+=("orbpod:chip=$PWD/build/devices/df0520.zjq")
    also=" and an ORBPOD with chip df0520"
  fi
  # ---- end of the ORBPOD ----
  fifo=$(mktemp -u "$rt/run-hwsim.XXXXXX")
  mkfifo -m 0600 "$fifo"
  "$bin/hwsim" --dir "$rt" "${boards[@]}" >"$fifo" &
  sim_pid=$!
  # hwsim says "ready" once its endpoints exist.
  if ! read -r line <"$fifo" || [ "$line" != ready ]; then
    rm -f "$fifo"
    echo "run.sh: hwsim did not start" >&2
    exit 1
  fi
  rm -f "$fifo"
  echo "a TAPSTICK2 with chip $(basename "$chip" .zjq)$also (pid $sim_pid)" >"$note"
  echo "run.sh: hwsim serves a TAPSTICK2 with chip $(basename "$chip" .zjq)$also in $rt (pid $sim_pid)"
fi

MVX_RUNTIME_DIR="$rt" "$bin/mvxgui" "$@"
