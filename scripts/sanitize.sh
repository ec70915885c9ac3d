#!/usr/bin/env bash
# Builds the whole tree with AddressSanitizer and UBSan into build-san/ (a
# folder of its own, clang) and runs every test there with leak detection
# on; undefined behaviour stops the program. Only leaks inside the GUI's
# libraries are suppressed (scripts/sanitize.supp), nothing of ours.
# "sanitize.sh build" or "sanitize.sh test" runs the one step; extra
# arguments go to ctest (e.g. -R ocdr_). Jobs: MVX_JOBS (default 3).
set -euo pipefail
cd "$(dirname "$0")/.."
step=${1:-all}
[ $# -gt 0 ] && shift
jobs=${MVX_JOBS:-3}
cxx=$(command -v clang++-14 || command -v clang++ || true)
cc=$(command -v clang-14 || command -v clang || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "sanitize: clang not found" >&2
  exit 1
fi
. scripts/ccache-env.sh
if [ "$step" != test ]; then
  cmake -S . -B build-san -G Ninja -DMVX_SANITIZE=address,undefined \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
  cmake --build build-san -j "$jobs"
fi
if [ "$step" != build ]; then
  # strndup is not checked: the keyboard library of the X connection hands it
  # unterminated names with their lengths, which the strict check reads past.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_may_return_null=1:strict_string_checks=1:intercept_strndup=0:detect_stack_use_after_return=0
  export LSAN_OPTIONS=suppressions=$PWD/scripts/sanitize.supp:print_suppressions=0
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-san --output-on-failure -j "$jobs" --timeout 300 "$@"
fi
