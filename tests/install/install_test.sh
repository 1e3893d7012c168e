#!/bin/bash
# `cmake --install` of this build into a fresh prefix, then the installed
# tree is checked as a sysop would use it.
# Usage: install_test.sh BUILD_DIR VERSION [FORBIDDEN_PATH...]
set -euo pipefail
build=$1
shift
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
"$(dirname "$0")/../../tools/check-install.sh" "$prefix" "$@"
