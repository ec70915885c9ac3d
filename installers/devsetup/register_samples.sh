#!/usr/bin/env bash
# register_samples.sh [BUILD]: for a new user, registers the generated sample
# chips as the installers would. When the registry names no chip of the
# ZJQ0 series, it writes the tools' root "RootDir" (only when absent: it
# stands in for a product set-up) and installs the sample package laid over
# BUILD/devices (default: build) with a silent "devsetup /X". Otherwise it
# changes nothing. Run from the source tree's top folder (scripts/run.sh).
set -euo pipefail
build=${1:-build}
build=$(cd "$build" && pwd)

reg=${MVX_REGISTRY:-}
if [ -z "$reg" ]; then
  case "${XDG_CONFIG_HOME:-}" in
    /*) reg=$XDG_CONFIG_HOME/mvx/registry.ini ;;
    *) reg=$HOME/.config/mvx/registry.ini ;;
  esac
fi
machine='HKEY_LOCAL_MACHINE\SOFTWARE\ORQ Electronics Tools'

# The value names of KEY in the registry file, one a line.
value_names() {
  [ -r "$reg" ] || return 0
  WANT="[$1]" awk '
    BEGIN { want = tolower(ENVIRON["WANT"]) }
    /^\[/ { s = tolower($0); sub(/[ \t\r]+$/, "", s); cur = (s == want); next }
    cur && /^"/ { sub(/^"/, ""); sub(/"=.*/, ""); print }
  ' "$reg"
}

# The text value NAME of KEY, unescaped; empty when missing.
value_of() {
  [ -r "$reg" ] || return 0
  WANT="[$1]" NAME="\"$2\"=sz:\"" awk '
    BEGIN { want = tolower(ENVIRON["WANT"]); name = tolower(ENVIRON["NAME"]) }
    /^\[/ { s = tolower($0); sub(/[ \t\r]+$/, "", s); cur = (s == want); next }
    cur && tolower(substr($0, 1, length(name))) == name {
      v = substr($0, length(name) + 1); sub(/"[ \t\r]*$/, "", v); out = ""
      for (i = 1; i <= length(v); i++) {
        c = substr(v, i, 1)
        if (c == "\\" && i < length(v)) { i++; c = substr(v, i, 1) }
        out = out c
      }
      print out; exit
    }
  ' "$reg"
}

if value_names "$machine\\DIDAVO\\ZJQ0.DEV" | grep -qvix 'dir'; then
  exit 0
fi

package=$build/devices/ORQSETUP.INI
for f in "$package" "$build/bin/devsetup"; do
  if [ ! -e "$f" ]; then
    echo "register_samples.sh: $f is missing (not built?)" >&2
    exit 1
  fi
done

mkdir -p -m 0700 "$(dirname "$reg")"
if ! value_names "$machine\\Installer\\Settings" | grep -qix 'rootdir'; then
  case "${XDG_DATA_HOME:-}" in
    /*) data=$XDG_DATA_HOME ;;
    *) data=$HOME/.local/share ;;
  esac
  root=$data/ORQ\ Electronics\ Tools
  escaped=$(printf '%s' "$root" | sed 's/\\/\\\\/g; s/"/\\"/g')
  printf '[%s]\n"RootDir"=sz:"%s"\n' "$machine\\Installer\\Settings" "$escaped" >>"$reg"
  echo "register_samples.sh: the tools' root is $root"
fi

# Silent and off screen: one product shows only the last page, which closes
# itself. A failed install waits for Exit, hence the time limit. A sample
# chip already in the device folder makes devsetup ask whether to overwrite
# it: then it runs on the display, where the question can be answered.
dev=$(value_of "$machine\\DIDAVO\\ZJQ0.DEV" Dir)
[ -n "$dev" ] || dev=$(value_of "$machine\\Installer\\Settings" RootDir)/DEV
offscreen=1
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  for f in "$build"/devices/d[fr]*.zjq; do
    if [ -e "$dev/$(basename "$f")" ]; then
      offscreen=
      echo "register_samples.sh: sample chips are already in $dev: devsetup asks whether to overwrite them"
      break
    fi
  done
fi
status=0
if [ -n "$offscreen" ]; then
  QT_QPA_PLATFORM=offscreen timeout 120 "$build/bin/devsetup" "/X$package" || status=$?
else
  "$build/bin/devsetup" "/X$package" || status=$?
fi
if [ "$status" -ne 0 ]; then
  echo "register_samples.sh: devsetup did not install $package (exit status $status)" >&2
  exit 1
fi
echo "register_samples.sh: the sample chips are installed and registered"
