#!/bin/bash
# Checks the Debian package of a build without installing it: its control
# fields, that it holds exactly the files `cmake --install` of the same build
# gives with the modes Debian expects, its copyright file and changelog, the
# doors' man pages, and that the programs run from the unpacked tree.
# Usage: tools/check-package.sh [--deb FILE] BUILD_DIR [FORBIDDEN_PATH...]
#   --deb FILE: that package of the build instead of BUILD_DIR's own
set -euo pipefail
cd "$(dirname "$0")/.."
deb=
if [ "${1:-}" = --deb ]; then
  deb=$2
  shift 2
fi
build=$1
shift

fail() {
  echo "check-package: $*" >&2
  exit 1
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$deb" ] || deb=$build/tribbs-suite_${version}_$(dpkg --print-architecture).deb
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

# Modes and owners as Debian has them: programs and the shipped scripts
# 0755, everything else 0644, directories 0755, all root's.
dpkg-deb --contents "$deb" | while read -r mode owner _ _ _ path; do
  case $path in
    */) want=drwxr-xr-x ;;
    ./usr/bin/* | *.bat) want=-rwxr-xr-x ;;
    *) want=-rw-r--r-- ;;
  esac
  [ "$mode" = "$want" ] || fail "$path has mode $mode, not $want"
  [ "$owner" = root/root ] || fail "$path belongs to $owner, not root/root"
done
bats=$(dpkg-deb --contents "$deb" | grep -c '\.bat$' || true)
[ "$bats" -ge 2 ] || fail "the package holds $bats sample scripts, not SEND.BAT and RECEIVE.BAT"

dpkg-deb -x "$deb" "$work/root"
doc=$work/root/usr/share/doc/tribbs-suite

# The copyright file in Debian's machine-readable format, its holder and
# licence text those of LICENSE.
copyright=$doc/copyright
[ -f "$copyright" ] || fail "no $copyright"
[ "$(head -1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright: first line $(head -1 "$copyright")"
holder=$(sed -n 's/^Copyright (c) //p' LICENSE)
for line in "Upstream-Name: tribbs-suite" "Files: *" "Copyright: $holder" "License: Expat"; do
  grep -qxF "$line" "$copyright" || fail "copyright has no line \"$line\""
done
# The licence paragraph's text is LICENSE's after its copyright line.
sed -n '/^License: Expat$/,/^Comment:/{/^ /p}' "$copyright" | sed 's/^ //; s/^\.$//' >"$work/licence"
sed '1,/^Copyright (c)/d' LICENSE | sed '/./,$!d' | diff -u - "$work/licence" ||
  fail "copyright's licence text is not LICENSE's"

# The changelog in Debian's format, its newest entry this version, compressed
# as gzip -9n makes it (no name, no time stamp).
changelog=$doc/changelog.gz
[ -f "$changelog" ] || fail "no $changelog"
gzip -dc "$changelog" >"$work/changelog" || fail "$changelog is not gzip data"
gzip -9nc "$work/changelog" | cmp -s - "$changelog" || fail "$changelog was not made with gzip -9n"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Source)" = tribbs-suite ] ||
  fail "changelog: source $(dpkg-parsechangelog -l "$work/changelog" -S Source)"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] ||
  fail "changelog: newest version $(dpkg-parsechangelog -l "$work/changelog" -S Version), not $version"

# The doors' pages name every setting a Linux BBS gives them.
for page in pagewave cakeday; do
  MANPAGER=cat MANWIDTH=80 man -l "$work/root/usr/share/man/man1/$page.1.gz" 2>/dev/null >"$work/$page.txt"
  for setting in DOOR_CONSOLE DOOR_TELNET DOOR_CHARSET DOOR_PAGE_NOTIFY DOOR_COM1 DOOR_FOSSIL; do
    [ "$page" = cakeday ] && [ "$setting" = DOOR_PAGE_NOTIFY ] && continue
    grep -qF "$setting" "$work/$page.txt" || fail "man $page does not name $setting"
  done
done
tools/check-install.sh "$work/root/usr" "$version" "$@"
echo "check-package: $deb holds $(wc -l <"$work/packaged") files and works unpacked"
