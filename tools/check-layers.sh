#!/bin/bash
# Checks that every #include of the suite's own headers goes down the layers:
# programs call libraries, libraries call platform/, nothing calls upward, and
# inside platform/ a room includes only itself and the rooms below it.
# Usage: tools/check-layers.sh [ROOT]   (ROOT: a source tree, default this one)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# folder: the folders its files may include (besides itself).
declare -A allowed=(
  [platform/format]=""
  [platform/time]=""
  [platform/dos]="platform/time"
  [platform/console]="platform/time platform/format"
  [platform/serial]="platform/console platform/dos platform/time platform/format"
  [platform/idle]="platform/serial platform/console platform/dos platform/time platform/format"
  [support]="platform/dos"
  [bbsdata]="support platform/dos platform/format"
  [door]="support platform"
  [reliner]="support platform/dos platform/console platform/format"
  [quizpost]="support bbsdata platform/dos platform/console platform/format"
  [areatally]="support bbsdata platform/dos platform/console platform/format"
  [cakeday]="door support bbsdata platform"
  [pagewave]="door support platform"
  [ttprot]="support platform/dos"
  [doorconsole]="support platform/console"
  [tools/mkbbs]="support bbsdata platform/dos"
  [tools/mkans]="pagewave door"
)

bad=0
while IFS= read -r file; do
  folder=""
  for f in "${!allowed[@]}"; do
    if [[ $file == "$f"/* && ${#f} -gt ${#folder} ]]; then folder=$f; fi
  done
  [ -n "$folder" ] || continue
  while IFS= read -r line; do
    target=$(sed -E 's/^#include "([^"]+)".*/\1/' <<<"${line#*:}")
    [[ $target == */* ]] || continue
    ok=0
    for f in "$folder" ${allowed[$folder]}; do
      if [[ $target == "$f"/* ]]; then ok=1; fi
    done
    if [ "$ok" = 0 ]; then
      echo "$file:${line%%:*}: $folder may not include $target" >&2
      bad=1
    fi
  done < <(grep -n '^#include "' "$file" || true)
done < <(find . -path ./build\* -prune -o \( -name '*.cpp' -o -name '*.h' -o -name '*.h.in' \) -print | sed 's|^\./||')

if [ "$bad" = 1 ]; then exit 1; fi
echo "layers: every include goes down"
