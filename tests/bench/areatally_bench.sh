#!/bin/bash
# Benchmark of the file-size fixer: one file area of 20,000 files with a
# 20,000-line listing in which one size in ten is wrong. Reports the wall
# time of areatally against `ls -l` of the directory plus `cat` of the
# listing, measured in the same run (median of the rounds).
# Usage: tests/bench/areatally_bench.sh [build-dir] [files] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
files=${2:-20000}
rounds=${3:-7}
program=$build/bin/areatally
[ -x "$program" ] || { echo "areatally_bench: $program not built" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/areatally-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

python3 - "$work" "$files" <<'PY'
import os, random, sys
root, files = sys.argv[1], int(sys.argv[2])
random.seed(4)
os.makedirs(f"{root}/MWORK")
os.makedirs(f"{root}/FILES/AREA1")
with open(f"{root}/SYSDAT1.DAT", "wb") as f:
    f.write(bytes(4096))
rec = bytearray(4096)
for off, text in ((0, "Benchmark area"), (41, f"{root}/FILES/AREA1"), (203, f"{root}/FILES/AREA1.LST")):
    rec[off:off + len(text)] = text.encode()
with open(f"{root}/MWORK/FAREA.DAT", "wb") as f:
    f.write(rec)
lines = []
for i in range(files):
    name = f"F{i:07d}.ZIP"
    size = random.randrange(1, 9000000)
    with open(f"{root}/FILES/AREA1/{name}", "wb") as f:
        f.truncate(size)  # sparse: only the size matters
    listed = size + 1 if i % 10 == 0 else size
    lines.append("%-13s %7d %s\r\n" % (name, listed, "Benchmark file number %d, a description" % i))
random.shuffle(lines)
with open(f"{root}/FILES/AREA1.LST.ORIG", "w", newline="") as f:
    f.writelines(lines)
with open(f"{root}/AREATALLY.CFG", "w") as f:
    f.write(f"NODE1MAINDIRECTORY={root}\n")
PY

now() { date +%s%N; }
tally_times=()
base_times=()
for ((round = 0; round <= rounds; round++)); do
  cp "$work/FILES/AREA1.LST.ORIG" "$work/FILES/AREA1.LST"
  t0=$(now)
  "$program" "$work/AREATALLY.CFG" 1 >"$work/report.txt"
  t1=$(now)
  ls -l "$work/FILES/AREA1" >/dev/null
  cat "$work/FILES/AREA1.LST" >/dev/null
  t2=$(now)
  if ((round > 0)); then  # round 0 warms the caches
    tally_times+=($(((t1 - t0) / 1000)))
    base_times+=($(((t2 - t1) / 1000)))
  fi
done

fixed=$(grep -c ' YES $' "$work/report.txt" || true)
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR] = $1} END {print a[int((NR + 1) / 2)]}'; }
tally=$(median "${tally_times[@]}")
base=$(median "${base_times[@]}")
echo "areatally_bench: $files files, $fixed sizes fixed, $rounds rounds (median)"
echo "areatally:        $((tally / 1000)).$(printf '%03d' $((tally % 1000))) ms"
echo "ls -l + cat:      $((base / 1000)).$(printf '%03d' $((base % 1000))) ms"
awk -v a="$tally" -v b="$base" 'BEGIN {printf "ratio:            %.2fx (goal: within 3x)\n", a / b}'
