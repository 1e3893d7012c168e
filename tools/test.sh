#!/bin/bash
# Builds the suite with warnings as errors and runs every test twice: once in
# the plain (Release) build, once under AddressSanitizer and
# UndefinedBehaviorSanitizer, and the door library's tests under
# ThreadSanitizer. Lints the man pages, builds the Debian package and checks
# it unpacked, builds the programs with clang too, then checks formatting and
# clang-tidy. Usage: tools/test.sh [--quick]  (--quick: one build)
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
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 | tee "$dir/ctest.log"
}

# One closing line for every test run: "tests: N passed, N failed".
summary() {
  local total=0 failed=0 line t f
  for log in build/ctest.log build-asan/ctest.log; do
    [ -f "$log" ] || continue
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    f=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    t=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    total=$((total + t))
    failed=$((failed + f))
  done
  echo "tests: $((total - failed)) passed, $failed failed"
}

rm -f build/ctest.log build-asan/ctest.log
# The README's plain build, which is also the Release build a packager makes.
build_and_test build -DCMAKE_BUILD_TYPE=Release
# The man pages, then the Debian package made from that build, checked
# unpacked (its programs must hold no path of this tree).
mandoc -Tlint man/*.1
cmake --build build --target package >/dev/null
tools/check-package.sh build "$PWD" "$PWD/build"
if [ "$quick" = 0 ]; then
  # What is installed, built with clang as well: libraries, programs, tools.
  cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Release -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DSUITE_WERROR=ON -DSUITE_TESTS=OFF -DSUITE_BENCHMARKS=OFF >/dev/null
  cmake --build build-clang -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=address,undefined -DSUITE_BENCHMARKS=OFF
  # The door library's tests once more under ThreadSanitizer: its console
  # (the socket console's shell bridge) and the tests' peers on the caller's
  # line run threads of their own.
  cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DSUITE_SANITIZE=thread \
    -DSUITE_BENCHMARKS=OFF >/dev/null
  tsan_suites="platform_time_tests platform_console_tests platform_serial_tests door_comm_tests door_terminal_tests
    door_screen_tests door_startup_tests door_sysop_tests"
  # shellcheck disable=SC2086
  cmake --build build-tsan -j "$jobs" --target mkbbs doorconsole door_console_demo \
    door_serial_probe door_input_probe door_startup_probe door_terminal_probe $tsan_suites
  for t in $tsan_suites; do
    TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/bin/$t --gtest_brief=1
  done
  # The fuzz harnesses under ASan and UBSan, a few seconds each (their seed
  # corpora and what the run finds); tools/fuzz.sh SECONDS runs them long.
  SUITE_DEPS_DONE=1 tools/fuzz.sh 3
  tools/lint.sh build
fi
summary
