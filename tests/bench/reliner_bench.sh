#!/bin/bash
# RELINER against cp on the same two conference files, in the same run: wall
# time ratio and peak memory. Not a test; run by hand:
#   tests/bench/reliner_bench.sh [build-dir] [messages] [text-size]
# Defaults: build, 100000 messages of about 1000 bytes (some 100 MB of text),
# one message in ten needing a fix. A second, ten times smaller conference
# shows that memory does not grow with the conference.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
messages=${2:-100000}
text_size=${3:-1000}
rounds=${ROUNDS:-3}
bin=$build/bin
for p in reliner mkconf; do
  [ -x "$bin/$p" ] || { echo "reliner_bench: build $bin/$p first" >&2; exit 2; }
done
[ -x /usr/bin/time ] || { echo "reliner_bench: needs /usr/bin/time (Debian package time)" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/reliner-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT

# Runs a command under /usr/bin/time -v; prints "wall_seconds max_rss_kb".
measure() {
  local start end
  sync  # no writeback of earlier steps competes with the one measured
  start=$(date +%s%N)
  /usr/bin/time -v -o "$work/time" "$@" >/dev/null 2>&1
  end=$(date +%s%N)
  awk -v ns=$((end - start)) '/Maximum resident set size/ { printf "%.3f %d\n", ns / 1e9, $NF }' "$work/time"
}

# Best of $rounds for reliner and for cp (and cp with the copies synced, as
# reliner syncs its new files) on conference $1 with $2 messages.
bench() {
  local dir=$work/$1 n=$2
  "$bin/mkconf" "$dir" --messages "$n" --text-size "$text_size" --fix-fraction 0.1 >/dev/null
  local hdr=$dir/MWORK/M0001.HDR txt=$dir/MWORK/M0001.TXT
  cp "$hdr" "$work/orig.hdr"
  cp "$txt" "$work/orig.txt"
  local best_r=999999 best_c=999999 best_s=999999 rss=0
  for ((i = 0; i < rounds; i++)); do
    cp "$work/orig.hdr" "$hdr"
    cp "$work/orig.txt" "$txt"
    rm -f "$dir"/MWORK/M0001.B* "$work"/copy.*
    cat "$hdr" "$txt" >/dev/null  # both start from the page cache
    read -r t m < <(measure "$bin/reliner" "$dir/RELINER.CFG" 1)
    best_r=$(echo "$t $best_r" | awk '{print ($1 < $2) ? $1 : $2}')
    ((m > rss)) && rss=$m
    mkdir -p "$work/copy.d"
    read -r t _ < <(measure cp "$work/orig.hdr" "$work/orig.txt" "$work/copy.d")
    best_c=$(echo "$t $best_c" | awk '{print ($1 < $2) ? $1 : $2}')
    rm -rf "$work/copy.d"
    mkdir -p "$work/copy.d"
    read -r t _ < <(measure sh -c 'cp "$1" "$2" "$3" && sync "$3"/orig.hdr "$3"/orig.txt' sh \
      "$work/orig.hdr" "$work/orig.txt" "$work/copy.d")
    best_s=$(echo "$t $best_s" | awk '{print ($1 < $2) ? $1 : $2}')
    rm -rf "$work/copy.d"
  done
  local bytes
  bytes=$(($(stat -c %s "$work/orig.hdr") + $(stat -c %s "$work/orig.txt")))
  awk -v n="$n" -v b="$bytes" -v r="$best_r" -v c="$best_c" -v s="$best_s" -v m="$rss" 'BEGIN {
    printf "%7d messages, %6.1f MB: reliner %.3f s, cp %.3f s (ratio %.2f), cp+sync %.3f s (ratio %.2f), reliner peak RSS %d KB\n",
      n, b / 1e6, r, c, (c > 0 ? r / c : 0), s, (s > 0 ? r / s : 0), m }'
}

bench large "$messages"
bench small $((messages / 10))
