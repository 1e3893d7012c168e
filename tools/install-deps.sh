#!/bin/bash
# Installs the Debian packages the suite builds, tests and demonstrates with.
# Safe to run again: it only calls apt-get when something is missing.
set -euo pipefail

packages=(
  build-essential
  clang
  dpkg-dev
  file
  cmake
  git
  googletest
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  clang-format
  clang-tidy
  faketime
  lrzsz
  mandoc
  man-db
  tmux
  telnet
  python3
  python3-pyte
  libvterm-dev
  time
  # Crash and fuzz tests (strace's fault injection, also counts system calls in
  # tools/bench.sh), libFuzzer with clang.
  strace
  libclang-rt-14-dev
  # doorconsole serve: Boost.Beast and Asio to build it, xterm.js for its page
  # (libjs-xterm's style sheet, node-xterm's modules), and the browser test.
  libboost-dev
  libjs-xterm
  node-xterm
  chromium
  chromium-driver
  python3-selenium
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  sudo=""
  if [ "$(id -u)" != 0 ]; then sudo=sudo; fi
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
