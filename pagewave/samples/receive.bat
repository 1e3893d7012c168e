# RECEIVE.BAT: PAGEWAVE's Alt+Z Receive on a Linux host. The sysop's shell
# runs it with the caller's line as standard input and output, and with F
# (the name typed), P (the port) and B (the speed) in the environment.
# The caller's Zmodem upload is stored under the name typed; a name already
# taken is never replaced (nothing is kept then).
refuse() {
  echo "RECEIVE.BAT: $1" >&2
  # The protocols' cancel, so that the caller's program stops waiting.
  printf '\030\030\030\030\030\030\030\030\030\030\b\b\b\b\b\b\b\b\b\b'
  exit 1
}
[ -n "$F" ] || refuse "no file name"
[ ! -e "$F" ] || refuse "$F already exists"
dir=$(mktemp -d "$(dirname -- "$F")/.receive-XXXXXX") || refuse "cannot write beside $F"
trap 'rm -rf -- "$dir"' EXIT
# lrzsz's restricted mode, twice: no paths, no subdirectories, no hidden files.
(cd "$dir" && rz -b -R -R) || exit 1
set -- "$dir"/*
if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "RECEIVE.BAT: the caller sent no file or more than one" >&2
  exit 1
fi
# ln never replaces a file, so a name taken meanwhile is refused as well.
ln -- "$1" "$F" || exit 1
