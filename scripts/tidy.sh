#!/usr/bin/env bash
# Checks the naming dialect (.clang-tidy, README "Contributing") with
# clang-tidy over the folders that follow it, for the C++ files that differ
# from the merge base with main (every file of those folders when there is
# no main). A changed header has every source of its folder checked.
# Skipped when clang-tidy or the build's compile_commands.json is missing.
set -euo pipefail
cd "$(dirname "$0")/.."

folders=(simcore dasm)
tidy=$(command -v clang-tidy || command -v clang-tidy-14 || true)
if [[ -z "$tidy" ]]; then
  echo "tidy: clang-tidy not found, naming check skipped"
  exit 0
fi
if [[ ! -f build/compile_commands.json ]]; then
  echo "tidy: build/compile_commands.json missing, naming check skipped"
  exit 0
fi

base=$(git merge-base HEAD main 2>/dev/null || git merge-base HEAD origin/main 2>/dev/null || true)
if [[ -n "$base" ]]; then
  mapfile -t changed < <(git diff --name-only --diff-filter=d "$base" -- "${folders[@]}" |
    grep -E '\.(cpp|h)$' || true)
else
  mapfile -t changed < <(git ls-files "${folders[@]}" | grep -E '\.(cpp|h)$' || true)
fi

declare -A pick=()
for f in "${changed[@]}"; do
  if [[ $f == *.cpp ]]; then
    pick[$f]=1
  else
    while read -r src; do pick[$src]=1; done < <(git ls-files "${f%%/*}" | grep -E '\.cpp$')
  fi
done
if [[ ${#pick[@]} -eq 0 ]]; then
  echo "tidy: no changed files in ${folders[*]}"
  exit 0
fi

echo "tidy: checking ${#pick[@]} files"
printf '%s\n' "${!pick[@]}" | sort |
  xargs -P "$(nproc)" -n 4 "$tidy" -p build --quiet 2>/dev/null |
  grep -E 'readability-identifier-naming' && { echo "tidy: names off the dialect (see above)"; exit 1; }
echo "tidy: names follow the dialect"
