#!/bin/bash
# Checks an installed tree of the suite as a sysop meets it: every program in
# PREFIX/bin answers --version and --help and leaves other command lines to
# itself, has a man page that man renders, holds no path of the build or
# source tree; the shipped data and documents are there; and the installed
# programs work on a sample board from the installed mkbbs with the shipped
# example configurations; the sample transfer scripts are executable.
# Usage: tools/check-install.sh PREFIX VERSION [FORBIDDEN_PATH...]
set -euo pipefail
prefix=$1
version=$2
shift 2
forbidden=("$@")

fail() {
  echo "check-install: $*" >&2
  exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

[ -d "$prefix/bin" ] || fail "no $prefix/bin"
mapfile -t programs < <(find "$prefix/bin" -maxdepth 1 -type f -perm -u+x -printf '%f\n' | sort)
((${#programs[@]})) || fail "no programs in $prefix/bin"

for p in "${programs[@]}"; do
  exe=$prefix/bin/$p
  out=$("$exe" --version 2>"$work/err") || fail "$p --version exited with $?"
  [ "$out" = "$p (TriBBS sysop suite) $version" ] || fail "$p --version said: $out"
  [ ! -s "$work/err" ] || fail "$p --version wrote to standard error"
  out=$("$exe" --help 2>"$work/err") || fail "$p --help exited with $?"
  [[ $out == "Usage: $p "* ]] || fail "$p --help said: $out"
  [ ! -s "$work/err" ] || fail "$p --help wrote to standard error"
  # Only the option alone is answered; with more arguments the program
  # treats the command line as it always did (and here fails on it).
  if out=$(cd "$work" && "$exe" --version extra </dev/null 2>&1); then
    fail "$p --version extra exited with 0"
  fi
  ! grep -qF "(TriBBS sysop suite)" <<<"$out" || fail "$p --version extra printed the version"

  page=$prefix/share/man/man1/$p.1.gz
  [ -f "$page" ] || fail "$p has no man page $page"
  MANPAGER=cat MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q "^NAME" || fail "man -l $page shows no NAME"

  for path in "${forbidden[@]}"; do
    ! grep -qF "$path" "$exe" || fail "$p holds the path $path"
  done
done

data=$prefix/share/tribbs-suite
docs=$prefix/share/doc/tribbs-suite
for f in "$docs"/README.md "$docs"/docs/configuration.md; do
  [ -f "$f" ] || fail "missing $f"
done

# The installed mkbbs writes a board at D:\TRIBBS (its caller on node 1 has
# a birthday and a fresh questionnaire answer today), and each installed
# program runs on it through its shipped example configuration.
examples=$data/examples
if [ -x "$prefix/bin/mkbbs" ]; then
  "$prefix/bin/mkbbs" --now=now --messages=4 "$work/TRIBBS" >/dev/null || fail "mkbbs failed"
  runs=(
    "reliner RELINER.CFG 1"
    "areatally AREATALLY.CFG 1"
    "quizpost QUIZPOST.CFG"
    "cakeday CAKEDAY.CFG"
    "pagewave PAGEWAVE.CFG"
  )
  for run in "${runs[@]}"; do
    read -r p config args <<<"$run"
    [ -x "$prefix/bin/$p" ] || continue
    [ -f "$examples/$config" ] || fail "missing $examples/$config"
    # $args is a list of words.
    (cd "$work" && DOS_DRIVE_D=$work DOOR_COM1=stdio DOOR_CONSOLE=none \
      timeout 60 "$prefix/bin/$p" "$examples/$config" $args </dev/null >"$work/$p.log" 2>&1) ||
      fail "$p $config $args on the sample exited with $?: $(cat "$work/$p.log")"
  done
  if [ -x "$prefix/bin/reliner" ]; then
    [ -f "$work/TRIBBS/MWORK/M0001.BHD" ] || fail "reliner left no backup of conference 1"
  fi
  # pagewave read the header and the drop file and got as far as asking the
  # caller's terminal for ANSI; the caller (no input) has gone by then.
  if [ -x "$prefix/bin/pagewave" ]; then
    grep -qF $'\e[6n' "$work/pagewave.log" || fail "pagewave PAGEWAVE.CFG never reached the caller: $(cat "$work/pagewave.log")"
  fi
  # PAGEWAVE's shipped chat screen, which mkbbs found from its own place.
  if [ -x "$prefix/bin/pagewave" ]; then
    for script in send.bat receive.bat; do
      [ -x "$data/pagewave/$script" ] || fail "$data/pagewave/$script is not executable"
    done
    cmp -s "$data/pagewave/PAGEWAVE.ANS" "$work/TRIBBS/PAGEWAVE/PAGEWAVE.ANS" ||
      fail "the sample's PAGEWAVE.ANS is not the shipped $data/pagewave/PAGEWAVE.ANS"
  fi
fi
# doorconsole serve (built where Boost was found) and its page.
if [ -d "$data/console" ]; then
  for f in index.html console.js console.css; do
    [ -f "$data/console/$f" ] || fail "missing $data/console/$f"
  done
  "$prefix/bin/doorconsole" serve --listen nowhere >/dev/null 2>&1 && code=0 || code=$?
  [ "$code" = 2 ] || fail "doorconsole serve --listen nowhere exited $code, not 2"
fi
[ -f "$examples/doorconsole-serve.service" ] || fail "missing $examples/doorconsole-serve.service"
echo "check-install: ${#programs[@]} programs in $prefix: ${programs[*]}"
