#!/bin/bash
# Benchmark of the questionnaire poster on mkbbs samples whose conference 1
# holds 250 and then many messages: wall time of a run that posts, and of a
# second run that finds the text among the newest 100 and posts nothing
# (median of the rounds). The duplicate test reads at most 100 headers and
# texts, so neither time should grow with the conference.
# Usage: tests/bench/quizpost_bench.sh [build-dir] [messages] [rounds]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
many=${2:-20000}
rounds=${3:-7}
program=$build/bin/quizpost
mkbbs=$build/bin/mkbbs
faketime_lib=/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1
for p in "$program" "$mkbbs"; do
  [ -x "$p" ] || { echo "quizpost_bench: $p not built" >&2; exit 1; }
done
[ -e "$faketime_lib" ] || { echo "quizpost_bench: libfaketime missing" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quizpost-bench-XXXXXX")
trap 'rm -rf "$work"' EXIT
now() { date +%s%N; }
median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }

run_quizpost() {
  TZ=UTC DOS_DRIVE_D="$1" LD_PRELOAD=$faketime_lib FAKETIME="@2026-03-07 22:20:00" \
    NO_FAKE_STAT=1 "$program" "$1/CFG/QUIZPOST.CFG" >/dev/null
}

for messages in 250 "$many"; do
  TZ=UTC "$mkbbs" --drive=D --now=2026-03-07T22:15 --messages="$messages" --conferences=1 \
    "$work/sample" >/dev/null 2>&1
  post=()
  again=()
  for ((round = 0; round <= rounds; round++)); do
    rm -rf "$work/bbs"
    cp -a "$work/sample" "$work/bbs"
    sync  # the copy's dirty pages would be flushed by the post's fsync
    t0=$(now)
    run_quizpost "$work/bbs"
    t1=$(now)
    run_quizpost "$work/bbs"
    t2=$(now)
    if ((round > 0)); then  # round 0 warms the caches
      post+=($(((t1 - t0) / 1000)))
      again+=($(((t2 - t1) / 1000)))
    fi
  done
  headers=$(($(stat -c %s "$work/bbs/MWORK/M0001.HDR") / 1024))
  echo "conference of $messages messages ($headers after the post):" \
    "posting run $(median "${post[@]}") us, duplicate run $(median "${again[@]}") us"
  rm -rf "$work/sample"
done
