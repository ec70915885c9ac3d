#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and plug-ins in build/bin).
# "build.sh configure" or "build.sh compile" runs the one step.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
# Compiles go through ccache when it is installed (see CMakeLists.txt), its
# cache in the user's cache folder. Paths are hashed relative to the clone, so
# a fresh clone elsewhere on the machine reuses what an earlier one compiled;
# the precompiled headers need the two sloppiness keys to be cached at all.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
werror=OFF; [ "${CI:-}" = "true" ] && werror=ON
if [ "$step" != compile ]; then
  cmake -S . -B build -G Ninja -DMVX_WERROR=$werror >/dev/null
fi
if [ "$step" != configure ]; then
  cmake --build build -j "$(nproc)"
fi
