#!/bin/sh
# Compiles korvan.h with -Wall -Wextra -pedantic -Werror as C89, C99, C11, C17, C++98,
# C++11, C++17 and C++20, by MinGW's gcc and by clang for the MSVC target; then on targets
# that are not 32-bit x86 Windows, where it must stop with its error unless
# KORVAN_LAYOUT_ONLY is defined, and compile cleanly when it is.
# Usage: check-header.sh INCLUDE, the folder that holds the generated korvan.h.
set -u
include=$1
source=$(dirname "$0")/use_header.c
strict="-fsyntax-only -Wall -Wextra -pedantic -Werror -I$include"
failures=0
modes=0
log=$(mktemp)

# clean COMPILER [OPTION...]: the file must compile without a diagnostic.
clean() {
    modes=$((modes + 1))
    if ! "$@" $strict "$source" >"$log" 2>&1 || [ -s "$log" ]; then
        echo "FAILED: $*"
        head -n 20 "$log"
        failures=$((failures + 1))
    fi
}

# refused COMPILER [OPTION...]: the file must stop at korvan.h's own error.
refused() {
    modes=$((modes + 1))
    if "$@" $strict "$source" >"$log" 2>&1 || ! grep -q 'define KORVAN_LAYOUT_ONLY' "$log"; then
        echo "FAILED: $* was not refused by korvan.h's error"
        head -n 20 "$log"
        failures=$((failures + 1))
    fi
}

mingw_c=i686-w64-mingw32-gcc-posix
mingw_cxx=i686-w64-mingw32-g++-posix
msvc="clang --target=i686-pc-windows-msvc -ffreestanding"
for standard in c89 c99 c11 c17; do
    clean $mingw_c -std=$standard -x c
    clean $msvc -std=$standard -x c
done
for standard in c++98 c++11 c++17 c++20; do
    clean $mingw_cxx -std=$standard -x c++
    clean $msvc -std=$standard -x c++
done

for target in "gcc -m32" "gcc -m64" "clang --target=x86_64-pc-windows-msvc -ffreestanding"; do
    refused $target -std=c11 -x c
    clean $target -DKORVAN_LAYOUT_ONLY -std=c89 -x c
    clean $target -DKORVAN_LAYOUT_ONLY -std=c++98 -x c++
done

rm -f "$log"
if [ "$failures" -eq 0 ]; then
    echo "korvan.h: all $modes modes as expected"
else
    echo "korvan.h: $failures of $modes modes went wrong"
fi
[ "$failures" -eq 0 ]
