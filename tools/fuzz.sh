#!/bin/bash
# Builds the libFuzzer harnesses (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz/ and runs each for a fixed time.
# Usage: tools/fuzz.sh [SECONDS_EACH] [HARNESS...]   (default 600 s, all)
# New inputs go to build-fuzz/corpus/<harness> (kept between runs); the seed
# corpus in fuzz/corpus/<harness> is only read. A failing input is written to
# build-fuzz/artifacts/ and the script exits 1.
set -euo pipefail
cd "$(dirname "$0")/.."
[ -n "${SUITE_DEPS_DONE:-}" ] || tools/install-deps.sh
seconds=${1:-600}
shift || true
build=build-fuzz

cmake -S . -B "$build" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=Debug -DSUITE_FUZZ=ON -DSUITE_TESTS=OFF -DSUITE_BENCHMARKS=OFF \
  -DSUITE_WERROR=OFF -DSUITE_SANITIZE=address,undefined >/dev/null
harnesses=("$@")
if ((${#harnesses[@]} == 0)); then
  for dir in fuzz/corpus/*/; do harnesses+=("$(basename "$dir")"); done
fi
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build "$build" -j "$(nproc)" --target "${targets[@]}" >/dev/null

mkdir -p "$build/artifacts"
failed=0
for h in "${harnesses[@]}"; do
  mkdir -p "$build/corpus/$h"
  if ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -max_len=8192 -timeout=10 -close_fd_mask=1 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$h-" \
    "$build/corpus/$h" "fuzz/corpus/$h" >"$build/$h.log" 2>&1; then
    echo "fuzz $h: $(grep -Eo 'stat::number_of_executed_units: *[0-9]+' "$build/$h.log" |
      grep -Eo '[0-9]+$') runs, no failure"
  else
    echo "fuzz $h: FAILED (see $build/$h.log and $build/artifacts/)"
    tail -n 30 "$build/$h.log"
    failed=1
  fi
done
exit $failed
