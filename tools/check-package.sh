#!/bin/bash
# Checks the Debian package of a build without installing it: its control
# fields, that it holds exactly the files `cmake --install` of the same build
# gives, and that the programs run from the unpacked tree.
# Usage: tools/check-package.sh BUILD_DIR [FORBIDDEN_PATH...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
shift

fail() {
  echo "check-package: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
deb=$build/tribbs-suite_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no package $deb"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = tribbs-suite ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[[ $(field Maintainer) == *@* ]] || fail "Maintainer: $(field Maintainer)"
[[ $(field Depends) == *libc6* ]] || fail "Depends: $(field Depends)"
[[ $(field Recommends) == *lrzsz* ]] || fail "Recommends: $(field Recommends)"
[ -n "$(field Description)" ] || fail "no Description"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/installed" >/dev/null
(cd "$work/installed" && find . -type f | sed 's|^\./|./usr/|' | sort) >"$work/promised"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort >"$work/packaged"
diff -u "$work/promised" "$work/packaged" || fail "the package differs from the install rules"

dpkg-deb -x "$deb" "$work/root"
tools/check-install.sh "$work/root/usr" "$version" "$@"
echo "check-package: $deb holds $(wc -l <"$work/packaged") files and works unpacked"
