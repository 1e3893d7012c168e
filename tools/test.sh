#!/bin/bash
# Builds the suite with warnings as errors and runs every test twice: once as
# built, once under AddressSanitizer and UndefinedBehaviorSanitizer. Then checks
# formatting and clang-tidy. Usage: tools/test.sh [--quick]  (--quick: one build)
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

jobs=$(nproc)
quick=0
[ "${1:-}" = "--quick" ] && quick=1

build_and_test() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DSUITE_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600
}

build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ "$quick" = 0 ]; then
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=address,undefined -DSUITE_BENCHMARKS=OFF
  tools/lint.sh build
fi
