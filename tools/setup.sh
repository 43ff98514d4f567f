#!/bin/sh
# Installs, on Debian 12, what a make target needs, and only what is missing; quiet when
# everything is already there; as root, it also adds the i386 architecture to dpkg when a
# package needs it. Usage: setup.sh [GROUP...]; the build's own packages come with every
# group:
#   build  CMake, make, the MinGW-w64 cross compiler and binutils, and lld for Korvan.lib
#   wine   Wine with its 32-bit part, which runs the Windows programs (make demo, make bench)
#   test   Wine, the 32-bit multilib compiler with its sanitizer runtimes, GoogleTest, clang
#          with its fuzzing runtime, LLVM's tools, pkg-config, zip and Python, which runs
#          the instruction audit (make test)
#   fuzz   clang with its fuzzing runtime and the 32-bit multilib libraries (make fuzz)
#   dist   zip, which packs the release archive (make dist)
#   peers  the libraries that make bench-peers compares with
#   docs   the chart's plotting program (make docs)
#   counts the instruction counter, LLVM's tools, Python and the 32-bit multilib compiler
#          (make bench-counts)
set -eu

packages="cmake make g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 lld"
wine="wine wine32:i386"
fuzz="clang libclang-rt-14-dev g++-multilib"
for group in "$@"; do
    case $group in
        build) ;;
        wine) packages="$packages $wine" ;;
        test) packages="$packages $wine $fuzz g++ lib32asan8 lib32ubsan1 googletest llvm pkg-config zip python3" ;;
        fuzz) packages="$packages $fuzz" ;;
        dist) packages="$packages zip" ;;
        peers) packages="$packages g++ pkg-config libopencv-core-dev libpixman-1-dev" ;;
        docs) packages="$packages gnuplot-nox" ;;
        counts) packages="$packages valgrind python3 llvm g++ g++-multilib" ;;
        *) echo "setup: unknown group '$group'" >&2; exit 2 ;;
    esac
done

installed() {
    dpkg-query -W -f='${Status}\n' "$1" 2>/dev/null | grep -q '^install ok installed$'
}

missing=""
for p in $packages; do
    case " $missing " in *" $p "*) continue ;; esac
    installed "$p" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

# A package of another architecture needs that architecture added to dpkg first.
add_i386=no
case $missing in
    *:i386*) dpkg --print-foreign-architectures | grep -qx i386 || add_i386=yes ;;
esac

# A user who is not root is shown one command, which installs every group asked for here
# (the make targets ask for all that the command line needs) and writes nothing but the
# system's packages.
if [ "$(id -u)" -ne 0 ]; then
    echo "setup: these packages are missing:$missing" >&2
    echo "setup: install them once, as root, then run the same make command again:" >&2
    echo "  sudo sh $0${*:+ $*}" >&2
    exit 1
fi

echo "setup: installing$missing"
export DEBIAN_FRONTEND=noninteractive
if [ "$add_i386" = yes ]; then
    echo "setup: adding the i386 architecture to dpkg, for$(echo "$missing" | tr ' ' '\n' | grep ':i386' | sed 's/^/ /' | tr -d '\n')"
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
