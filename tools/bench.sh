#!/bin/bash
# The door's caller-line benchmarks: output rate and processor time per byte
# on a socketpair, a pipe and a pty next to cat, system calls per MB, idle
# processor time and wake-ups next to sleep, keystroke-to-echo latency.
# Usage: tools/bench.sh [BUILD_DIR] [MEGABYTES]   (defaults: build 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target door_input_probe >/dev/null
cmake --build "$build" -j "$(nproc)" --target doorconsole pagewave mkbbs suite_data_console >/dev/null && /usr/bin/python3 tests/bench/console_web_bench.py "$build"
exec python3 tests/bench/line_bench.py "$build" "${2:-5}"
