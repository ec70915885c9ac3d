#!/usr/bin/env bash
# Configures and builds everything into build/ (programs and plug-ins in build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF; [ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DMVX_WERROR=$werror >/dev/null
cmake --build build -j "$(nproc)"
