#!/bin/bash
# clang-format and clang-tidy over the suite's own sources.
# Usage: tools/lint.sh [build-dir]   (the build dir supplies compile_commands.json)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if ((${#sources[@]} == 0)); then exit 0; fi

clang-format --dry-run -Werror "${sources[@]}"
tools/check-layers.sh .

# The fuzz harnesses build only under clang with libFuzzer (tools/fuzz.sh),
# so the build's compile commands do not cover them.
mapfile -t units < <(printf '%s\n' "${sources[@]}" | grep '\.cpp$' | grep -v '^fuzz/')
# A gcc build's link-time optimisation flags mean nothing to clang-tidy.
printf '%s\n' "${units[@]}" | xargs -P "$(nproc)" -n 4 clang-tidy -p "$build" --quiet \
  --warnings-as-errors='*' --extra-arg=-Wno-ignored-optimization-argument 2>/dev/null
echo "lint: clean"
