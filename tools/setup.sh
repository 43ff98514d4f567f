#!/bin/sh
# Installs what building and testing need on Debian 12, and only what is missing.
# Quiet when everything is already there. With "peers", also the libraries that
# make bench-peers compares with; with "docs", the chart's plotting program; with
# "counts", the instruction counter and the interpreter of make bench-counts.
set -eu

packages="cmake make g++ g++-multilib lib32asan8 lib32ubsan1 googletest
g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 wine wine32:i386
clang libclang-rt-14-dev lld llvm"
# The release's tests build programs with the flags that pkg-config gives.
packages="$packages pkg-config"
# The instruction audit reads the disassembled library with a script.
packages="$packages python3"
for extra in "$@"; do
    case $extra in
        peers) packages="$packages pkg-config libopencv-core-dev libpixman-1-dev" ;;
        docs) packages="$packages gnuplot-nox" ;;
        counts) packages="$packages valgrind python3" ;;
        *) echo "setup: unknown extra '$extra'" >&2; exit 2 ;;
    esac
done

installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

missing=""
for p in $packages; do
    installed "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing:$missing" >&2
    echo "setup: run 'make' as root once, or install them with: sudo apt-get install$missing" >&2
    exit 1
fi

echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
fi
log=$(mktemp)
if ! { apt-get update -qq && apt-get install -y -qq --no-install-recommends $missing; } >"$log" 2>&1; then
    tail -n 20 "$log" >&2
    rm -f "$log"
    echo "setup: installing the packages failed" >&2
    exit 1
fi
rm -f "$log"
