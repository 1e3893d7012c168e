#!/bin/bash
# Checks that every #include of the suite's own headers goes down the layers:
# programs call libraries, libraries call platform/, nothing calls upward, and
# inside platform/ a room includes only itself and the rooms below it. The
# host's idioms (platform/host) are at the bottom: every folder may use them.
# Usage: tools/check-layers.sh [ROOT]   (ROOT: a source tree, default this one)
set -euo pipefail
root=${1:-"$(dirname "$0")/.."}
cd "$root"

# folder: the folders its files may include (besides itself).
declare -A allowed=(
  [platform/host]=""
  [platform/format]="platform/host"
  [platform/time]="platform/host"
  [platform/dos]="platform/time platform/host"
  [platform/console]="platform/time platform/format platform/host"
  [platform/serial]="platform/console platform/dos platform/time platform/format platform/host"
  [platform/idle]="platform/serial platform/console platform/dos platform/time platform/format platform/host"
  [support]="platform/dos platform/host"
  [bbsdata]="support platform/dos platform/format platform/host"
  [door]="support platform"
  [reliner]="support platform/dos platform/console platform/format platform/host"
  [quizpost]="support bbsdata platform/dos platform/console platform/format platform/host"
  [areatally]="support bbsdata platform/dos platform/console platform/format platform/host"
  [cakeday]="door support bbsdata platform"
  [pagewave]="door support platform"
  [ttprot]="support platform/dos platform/host"
  [doorconsole]="support platform/console platform/host"
  [tools/mkbbs]="support bbsdata platform/dos platform/host"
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
