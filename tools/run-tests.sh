#!/bin/sh
# Runs the test builds: the core as 32-bit Linux code under the sanitizers, the fuzz target
# over its committed corpus, the real DLL with the core under Wine, and C hosts; then tests
# the release as it is packaged. Prints one closing line for them all.
set -u
cd "$(dirname "$0")/.."

export WINEPREFIX="${WINEPREFIX:-$(pwd)/build/wine-prefix}"
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="mscoree,mshtml="

passed=0
failed=0
status=0

# Runs one test program in its build folder and adds its counts to the totals.
run() {
    name=$1
    folder=$2
    shift 2
    echo "== $name"
    log=$(mktemp)
    (cd "$folder" && "$@" --gtest_brief=1) >"$log" 2>&1
    code=$?
    cat "$log"
    p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
    f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n 1)
    rm -f "$log"
    passed=$((passed + ${p:-0}))
    failed=$((failed + ${f:-0}))
    if [ "$code" -ne 0 ]; then
        status=1
        [ -z "$f" ] && failed=$((failed + 1)) && echo "$name exited with status $code"
    fi
}

# Runs a program that is one test: it passes when it exits with 0.
run_one() {
    name=$1
    folder=$2
    shift 2
    echo "== $name"
    if (cd "$folder" && "$@"); then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        status=1
    fi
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
