#!/usr/bin/env bash
# Replays the fuzz targets' seed corpus and every kept crash reproducer
# (kernel/fuzz/regressions/TARGET/) through an AddressSanitizer and UBSan
# build of the kernel, the drivers' readers, the Win32 stand-in and hwsim's
# boards, in build/fuzz. A replay, not a fuzzing run: each
# input runs once. Skipped when clang is not installed.
set -euo pipefail
cd "$(dirname "$0")/.."
cxx=$(command -v clang++-14 || command -v clang++ || true)
cc=$(command -v clang-14 || command -v clang || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "fuzz-replay: clang not found, skipped"
  exit 0
fi
. scripts/ccache-env.sh
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B build/fuzz -G Ninja -DMVX_FUZZ=ON -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  "${launcher[@]}" >/dev/null
cmake --build build/fuzz -j "$(nproc)"
bin=build/fuzz/bin
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/kernel/fuzz/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in dev_file dev_db hex_srec lmf download ocd_dev_file ocdr_dev_file pod_dev_data registry \
  hwsim_framing project_keys; do
  inputs=()
  for d in "$bin/corpus/$t" "kernel/fuzz/regressions/$t"; do
    [ -d "$d" ] && while IFS= read -r f; do inputs+=("$f"); done < <(find "$d" -type f | sort)
  done
  if [ ${#inputs[@]} -eq 0 ]; then
    echo "fuzz-replay: no inputs for $t" >&2
    exit 1
  fi
  if ! "$bin/fuzz_$t" -rss_limit_mb=512 "${inputs[@]}" >"$bin/replay_$t.log" 2>&1; then
    cat "$bin/replay_$t.log" >&2
    echo "fuzz-replay: $t failed" >&2
    exit 1
  fi
  echo "fuzz-replay: $t: ${#inputs[@]} inputs"
done
