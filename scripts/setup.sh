#!/usr/bin/env bash
# Installs the Debian packages that the build needs, when they are missing.
set -euo pipefail
PACKAGES=(cmake ninja-build g++ ccache pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          tcl8.6-dev tk8.6-dev clang-14 libclang-rt-14-dev clang-tidy qt6-base-dev xvfb xauth
          fonts-dejavu-core fonts-ipafont-gothic libx11-dev libxtst-dev openbox tkcon)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
