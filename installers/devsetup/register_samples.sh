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
  awk -v want="[$(printf '%s' "$1" | tr '[:upper:]' '[:lower:]')]" '
    /^\[/ { s = tolower($0); sub(/[ \t\r]+$/, "", s); cur = (s == want); next }
    cur && /^"/ { sub(/^"/, ""); sub(/"=.*/, ""); print }
  ' "$reg"
}

if value_names "$machine\\DIDAVO\\ZJQ0.DEV" | grep -qvix 'dir'; then
  exit 0
fi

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
# itself. A failed install waits for Exit, hence the time limit.
package=$build/devices/ORQSETUP.INI
status=0
QT_QPA_PLATFORM=offscreen timeout 120 "$build/bin/devsetup" "/X$package" || status=$?
if [ "$status" -ne 0 ]; then
  echo "register_samples.sh: devsetup did not install $package (exit status $status)" >&2
  exit 1
fi
echo "register_samples.sh: the sample chips are installed and registered"
