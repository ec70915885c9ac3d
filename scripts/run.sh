#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job: the debugger
# build/bin/mvxgui, with the simulated hardware build/bin/hwsim serving the
# default board (a first-core chip behind a TAPSTICK2 adapter) unless an
# hwsim of this user already serves the runtime folder. Without arguments
# it opens the sample session (below); "--configure" starts with the
# Configuration dialog; other arguments go to mvxgui.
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
  # ---- The ORBPOD beside it ----
  # With MVX_RUN_ORBPOD=1 an ORBPOD emulator with chip df0520 is served as a
  # second board: the debugger then finds the emulator and starts with its
  # driver, and with df0520 chosen (scripts/run.sh --configure) the
  # emulator's windows (coverage and the rest) open from the menus. Off by
  # default, so that the sample session stays on the TAPSTICK2.
  boards=("$board") also=
  if [ "${MVX_RUN_ORBPOD:-0}" = 1 ]; then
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

# ---- The sample session ---------------------------------------------------
# Without arguments the debugger opens a sample project: the demo program of
# the default board's chip downloaded and stopped at main, with the source,
# disassembly, register and memory windows open. The project is generated
# into the user's data folder once and reused unless the build made a newer
# demo; the clone's tree is not written. "--configure" (or any argument)
# starts with the Configuration dialog as before.

# The chip's name, internal ROM and RAM, and its demo program.
sample_chip() {
  case $1 in
    df0103) echo "F0103 24KB 1024B demo0103" ;;
    *) return 1 ;;
  esac
}

# Writes the project PRJ and its settings file for the chip and the demo,
# each complete or not at all.
write_sample() {
  local prj=$1 name=$2 rom=$3 ram=$4 demo=$5
  local dir base src pri
  dir=$(dirname "$prj") base=$(basename "$prj" .prj)
  src=$(dirname "$demo") pri=$dir/$base.pri
  cat >"$pri.new" <<EOT
[Project.ID]
Ver=200
Target=mvxgui

[Configuration]
Chip=zCX$name
Internal Rom=$rom
Internal Ram=$ram
Internal Bank Rom=0KB
Internal Extend Ram=0B
Clock=Clock Board
Sub Clock=
Peripheral Break=OFF
Firm Clock=System
Target Power Off=Not Permit
Fail Safe Break=0xbffe
Port=
NMI=OFF
TRESET=OFF
IRESET=OFF
WAIT=OFF

[Mapping]
Count=0

[Main]
Window=Normal
MDI_MAX=OFF
Button=ON
Mode=Auto

[Load File]
Dir=$src
LoadFilter=5
Offset=0
Object=ON
Symbol=ON
Erase=OFF
Symbol Reset=OFF
CPU Reset=ON
File1=$demo
LoadFilter1=5
Bank Format1=ON
Offset1=0
Object1=ON
Symbol1=ON
Erase1=OFF
CPU Reset1=ON
Symbol Reset1=ON

[View File]
Dir=$src
Filter=Source

[Debugger Option]
Source Path="$src"
Symbol Size=Byte
Symbol Format=Hex
Register Name=Func
Offset Label=OFF
Offset Mnemonic=OFF
Tab Count=4
Tab Size1=*.*, 8
Tab Size2=*.c, 8
Tab Size3=*.s, 8
Tab Size4=*.asm, 8
Default Source=*.c;*.s;*.asm
Default Module=*.lnk;*.lmf
Startup Start=_@cstart
Startup End=_@cend
Main Symbol=_main
Symbol Type=OFF
Language=C
Kanji=SJIS

[Source]
Geometry=0, 0, 560, 400
Window=Normal
DispStart=1
CaretPos=0,0
Mode=Normal
DispFile=
Option=0
Case=ON
Direction=Down
SaveRange=Screen
SaveStart=
SaveEnd=
Accumulative=ON

[Assemble]
Geometry=0, 400, 480, 290
Window=Normal
DispStart=16
CaretPos=0,16
Case=ON
Scan=OFF
Direction=Down
FindStart=
FindEnd=
SaveRange=Screen
SaveStart=
SaveEnd=

[Memory]
Geometry=480, 400, 475, 290
Window=Normal
Boundary=0
Format=Hex
Mode=Byte
Endian=Little
Ascii=OFF
Address=
DispStart=0000FB00
CaretPosData=0, 4016
CaretPosAscii=0, 0
SaveRange=Screen
SaveStart=
SaveEnd=
Accumulative=ON

[Register]
Geometry=560, 0, 395, 400
Window=Normal
Mode=Hex
Boundary=180
Pickup=OFF
Name=Functional
Register Bank=0
EOT
  printf '[ProjectManager]\nDevice=zCX%s\n\n[Option.mvxgui]\nFile=%s\n' \
    "$name" "$base.pri" >"$prj.new"
  printf '%s\n' "$demo" >"$dir/.$base.demo.new"
  mv -f "$pri.new" "$pri" && mv -f "$prj.new" "$prj" && mv -f "$dir/.$base.demo.new" "$dir/.$base.demo"
}

args=("$@")
if [ "${1:-}" = --configure ]; then
  args=("${@:2}")
elif [ $# -eq 0 ]; then
  sample_file=$(basename "${chip:-$PWD/build/devices/df0103.zjq}" .zjq)
  case "${XDG_DATA_HOME:-}" in
    /*) sample_dir=$XDG_DATA_HOME/mvx/sample ;;
    *) sample_dir=$HOME/.local/share/mvx/sample ;;
  esac
  if read -r sample_name sample_rom sample_ram sample_demo < <(sample_chip "$sample_file"); then
    demo=$PWD/build/programs/$sample_demo.lmf
    prj=$sample_dir/$sample_demo.prj
    made=$sample_dir/.$sample_demo.demo
    if [ ! -s "$prj" ] || [ ! -s "$sample_dir/$sample_demo.pri" ] || [ ! -r "$made" ] ||
       [ "$(cat "$made")" != "$demo" ] || [ "$demo" -nt "$made" ]; then
      if [ ! -r "$demo" ]; then
        echo "run.sh: $demo is missing (not built?): no sample session" >&2
      elif mkdir -p -m 0700 "$sample_dir" &&
           write_sample "$prj" "$sample_name" "$sample_rom" "$sample_ram" "$demo"; then
        echo "run.sh: the sample project is $prj"
      else
        echo "run.sh: the sample project could not be written into $sample_dir" >&2
      fi
    fi
    [ -s "$prj" ] && args=("$prj")
  else
    echo "run.sh: no sample project for chip $sample_file: the Configuration dialog opens" >&2
  fi
fi
# ---- end of the sample session ---------------------------------------------

MVX_RUNTIME_DIR="$rt" "$bin/mvxgui" "${args[@]}"
