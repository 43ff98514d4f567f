#!/bin/sh
# Runs the test builds: the core as 32-bit Linux code under the sanitizers, the fuzz target
# over its committed corpus, the real DLL with the core under Wine, and C hosts; then tests
# the release as it is packaged. Prints a line for each test program, with its count and
# time, and one closing line for them all; a failing program's output in full.
set -u
cd "$(dirname "$0")/.."

export WINEPREFIX="${WINEPREFIX:-$(pwd)/build/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="
# Wine maps file names and the command line through the locale's character set, and the
# C locale has nothing beyond ASCII: its UTF-8 form lets every name through.
case "${LC_ALL:-${LC_CTYPE:-${LANG:-C}}}" in C | POSIX) export LC_ALL=C.UTF-8 ;; esac

passed=0
failed=0
status=0
seed_shown=""

# A new prefix is made here, where its messages can be hidden, and not by the first test.
[ -d "$WINEPREFIX" ] || wineboot --init >/dev/null 2>&1

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# "12.3 s" since the given now_ms.
since() {
    ms=$(($(now_ms) - $1))
    echo "$((ms / 1000)).$((ms % 1000 / 100)) s"
}

# Prints the differential test's seed, the first time a log shows it.
show_seed() {
    [ -n "$seed_shown" ] && return
    seed=$(sed -n 's/^differential seed: \([0-9]*\).*/\1/p' "$1" | head -n 1)
    [ -z "$seed" ] && return
    echo "   the differential test's seed: $seed (KORVAN_SEED=n make test runs another)"
    seed_shown=yes
}

# Runs one test program in its build folder and adds its counts to the totals.
run() {
    name=$1
    folder=$2
    shift 2
    printf '%s ... ' "$name"
    log=$(mktemp)
    start=$(now_ms)
    (cd "$folder" && "$@" --gtest_brief=1) >"$log" 2>&1
    code=$?
    sed -i 's/\r$//' "$log"  # the line ends of programs under Wine
    p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
    # gtest's brief output names each failed test on a line of its own.
    f=$(grep -c '^\[  FAILED  \] [A-Za-z_]' "$log")
    [ "$f" -eq 0 ] && f=""
    s=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
    passed=$((passed + ${p:-0}))
    failed=$((failed + ${f:-0}))
    echo "${p:-0} passed${f:+, $f FAILED}${s:+, $s skipped} in $(since "$start")"
    # A skip's reason is the line after gtest's "file:line: Skipped".
    sed -n '/: Skipped$/{n;s/^/   skipped: /p;}' "$log"
    show_seed "$log"
    if [ "$code" -ne 0 ]; then
        status=1
        [ -z "$f" ] && failed=$((failed + 1)) && echo "$name exited with status $code"
        cat "$log"
    fi
    rm -f "$log"
}

# Runs a program that is one test: it passes when it exits with 0.
run_one() {
    name=$1
    folder=$2
    shift 2
    printf '%s ... ' "$name"
    log=$(mktemp)
    start=$(now_ms)
    if (cd "$folder" && "$@") >"$log" 2>&1; then
        passed=$((passed + 1))
        echo "passed in $(since "$start")"
    else
        failed=$((failed + 1))
        status=1
        echo "FAILED in $(since "$start")"
        cat "$log"
    fi
    rm -f "$log"
}

run "core, 32-bit Linux, AddressSanitizer and UBSan" build/linux ./korvan-core-tests
run_one "the fuzz target, once over its committed corpus" build/fuzz ./korvan-fuzz -runs=0 ../../tests/fuzz/corpus
run "Korvan.dll and the core, under Wine" build/win wine korvan-tests.exe
run_one "a C host built by MinGW with -static -lKorvan, under Wine" build/win wine korvan-client.exe
run_one "the C host built by clang and lld-link against Korvan.lib, under Wine" build/win wine korvan-client-msvc.exe
run_one "korvan.h in every C and C++ standard, and on other targets" . sh tests/header/check-header.sh build/win/include
run_one "korvan-host.exe, under Wine" . sh tests/host/host_program_test.sh build/win
# The release as a host author gets it: make dist's archive, then the CMake package, the
# pkg-config file and the example, each built against the unpacked archive; and Korvan's
# sources added to another project.
run_one "the release archive: checksum and contents" . sh tests/package/package_test.sh dist
run_one "a find_package(Korvan) project, under Wine" . sh tests/package/package_test.sh find-package
run_one "programs built with pkg-config's flags, under Wine" . sh tests/package/package_test.sh pkg-config
run_one "the crossfade example, in the build and from the archive, under Wine" . sh tests/package/package_test.sh example
run_one "a project that adds Korvan with add_subdirectory, under Wine" . sh tests/package/package_test.sh add-subdirectory
wineserver -k 2>/dev/null

echo "tests: $passed passed, $failed failed"
exit "$status"
