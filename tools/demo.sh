#!/bin/bash
# The suite's main job on a sample BBS: builds the programs, writes a sample
# TriBBS installation into sample/ with mkbbs, and runs the utilities on it
# (reliner on every conference, then areatally and quizpost where built).
# Usage: tools/demo.sh [mkbbs options]   e.g. --users=500 --messages=200
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$(nproc)" >/dev/null
bin=build/bin

# The sample is drive S: to the programs, as a DOS BBS would be, so its
# stored paths stay short wherever this checkout lives.
rm -rf sample
mkdir sample
sample=$(cd sample && pwd)
export DOS_DRIVE_S="$sample"
"$bin/mkbbs" --now=now --drive=S "$@" "$sample"

run() {
  echo
  echo "\$ $*"
  set +e
  "$@"
  local rc=$?
  set -e
  printf "\n[exit code %d]\n" "$rc"
}

conferences=$(($(stat -c %s "$sample/MWORK/MCONF.DAT") / 1024))
for ((n = 1; n <= conferences; n++)); do
  run "$bin/reliner" "$sample/CFG/RELINER.CFG" "$n"
done
if [ -x "$bin/areatally" ]; then
  areas=$(($(stat -c %s "$sample/MWORK/FAREA.DAT") / 4096))
  for ((n = 1; n <= areas; n++)); do
    run "$bin/areatally" "$sample/CFG/AREATALLY.CFG" "$n"
  done
fi
if [ -x "$bin/quizpost" ]; then
  conf=$(sed -n 's/^QZPCONF=//p' "$sample/CFG/QUIZPOST.CFG" | tr -d '\r')
  hdr=$(printf '%s/MWORK/M%04d.HDR' "$sample" "$conf")
  before=$(($(stat -c %s "$hdr") / 1024))
  run "$bin/quizpost" "$sample/CFG/QUIZPOST.CFG"
  echo "quizpost: conference $conf now holds $(($(stat -c %s "$hdr") / 1024)) messages (was $before)"
fi
if [ -x "$bin/pagewave" ]; then
  # The sysop links the one binary into the door's program directory.
  ln -sf "$PWD/$bin/pagewave" "$sample/PAGEWAVE/pagewave"
  run env DOOR_CONSOLE=none "$sample/PAGEWAVE/pagewave"
  echo
  echo "A caller pages the sysop and nobody answers (twenty chimes; the clock runs five times as fast):"
  # libfaketime itself, not its wrapper: the wrapper refuses to start when a
  # semaphore left by an earlier killed process has its process number.
  speed=()
  for lib in /usr/lib/*/faketime/libfaketime.so.1; do
    if [ -r "$lib" ]; then speed=(env LD_PRELOAD="$lib" FAKETIME="+0 x5"); fi
  done
  run "${speed[@]}" python3 tools/pagewave_caller.py "$sample/PAGEWAVE/pagewave" \
    "$sample/CFG/PAGEWAVE.CFG" /P:00:00,00:00 /TWIT
  echo "PAGE.LOG:"
  tr -d '\r' <"$sample/PAGEWAVE/PAGE.LOG"
fi
echo
echo "demo: the sample BBS is in $sample; the old conference files are kept as MWORK/M*.BHD and M*.BTX"
echo
echo "Its configurations name drive S:, which DOS_DRIVE_S maps to the sample; to run a program on it by hand:"
echo
echo "  DOS_DRIVE_S=$sample $PWD/$bin/reliner $sample/CFG/RELINER.CFG 1"
echo "  DOS_DRIVE_S=$sample DOOR_COM1=stdio DOOR_CONSOLE=none $PWD/$bin/cakeday $sample/CFG/CAKEDAY.CFG"
