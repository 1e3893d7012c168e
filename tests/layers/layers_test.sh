#!/bin/bash
# tools/check-layers.sh passes on the tree and fails on copies of it with an
# include that goes up: a platform room including the door library, a lower
# room including a higher one, a library including a program.
set -euo pipefail
src=$1
"$src/tools/check-layers.sh" "$src"

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cases=(
  'platform/time/bios_tick.cpp:door/comm/comm.h'
  'platform/dos/dos_file.cpp:platform/console/conio.h'
  'platform/format/format_text.cpp:platform/time/bios_tick.h'
  'platform/host/host.cpp:platform/format/format_text.h'
  'platform/console/console.cpp:platform/serial/host_line.h'
  'door/comm/comm.cpp:pagewave/chat.h'
  'bbsdata/share.h:door/startup/door_info.h'
  'support/config.cpp:bbsdata/bbs_data.h'
)
for c in "${cases[@]}"; do
  file=${c%%:*} header=${c#*:}
  rm -rf "$tmp/tree" && mkdir "$tmp/tree"
  (cd "$src" && git ls-files -z | xargs -0 cp --parents -t "$tmp/tree")
  [ -f "$tmp/tree/$file" ] || { echo "no $file in the tree" >&2; exit 1; }
  printf '#include "%s"\n' "$header" >>"$tmp/tree/$file"
  if out=$("$src/tools/check-layers.sh" "$tmp/tree" 2>&1); then
    echo "not refused: $file including $header" >&2
    exit 1
  fi
  grep -q "$file:.*$header" <<<"$out" || { echo "wrong report: $out" >&2; exit 1; }
done
echo "layers test: ${#cases[@]} upward includes refused"
