#!/bin/bash
# The door's caller-line benchmarks: CAKEDAY's output (through the UART and
# the FOSSIL) and the display's, rate and processor time per byte on a
# socketpair, a pipe and a pty in pairs with cat; system calls per MB; idle
# processor time and wake-ups next to sleep (a door's key wait, PAGEWAVE's
# chat); keystroke-to-echo latency; a sysop's key through doorconsole serve
# beside doorconsole attach, serve idle with three tabs, its memory per tab.
# Usage: tools/bench.sh [BUILD_DIR] [MEGABYTES] [ROUNDS]   (defaults: build 8 5)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
# The build that ships: optimised and linked with link-time optimisation, also
# where the directory was configured without it for quicker builds.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DSUITE_LTO=ON >/dev/null
cmake --build "$build" -j "$(nproc)" --target door_input_probe cakeday pagewave mkbbs doorconsole >/dev/null
# The browser console's figures, where doorconsole is built with serve.
if cmake --build "$build" --target suite_data_console >/dev/null 2>&1; then
  python3 tests/bench/console_web_bench.py "$build"
fi
exec python3 tests/bench/line_bench.py "$build" "${2:-8}" "${3:-5}"
