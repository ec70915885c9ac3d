#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and plug-ins in build/bin).
# "build.sh configure" or "build.sh compile" runs the one step.
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
. scripts/ccache-env.sh
werror=OFF; [ "${CI:-}" = "true" ] && werror=ON
if [ "$step" != compile ]; then
  cmake -S . -B build -G Ninja -DMVX_WERROR=$werror >/dev/null
fi
if [ "$step" != configure ]; then
  cmake --build build -j "$(nproc)"
fi
