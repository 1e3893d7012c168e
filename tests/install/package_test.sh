#!/bin/bash
# The Debian package of this build, made by CPack into a fresh directory (the
# build's own package is left alone), then checked unpacked as a sysop would
# meet it: tools/check-package.sh.
# Usage: [CPACK=cpack] package_test.sh BUILD_DIR [FORBIDDEN_PATH...]
set -euo pipefail
build=$1
shift
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"${CPACK:-cpack}" -G DEB -B "$out" --config "$build/CPackConfig.cmake" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log" >&2; exit 1; }
debs=("$out"/*.deb)
[ -f "${debs[0]}" ] || { echo "package_test: cpack made no package" >&2; exit 1; }
"$(dirname "$0")/../../tools/check-package.sh" --deb "${debs[0]}" "$build" "$@"
