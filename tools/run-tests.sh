#!/bin/sh
# Runs the tests of the three builds with CTest, through their presets: the core as 32-bit
# Linux code under the sanitizers, the fuzz target over its committed corpus, and the
# Windows build's under Wine (the real DLL with the core, C hosts, the header, the host
# program and the release as it is packaged). Shows them as a line for each test program,
# with its count, its tests' time and its skips; then each reason for a skip once, with
# how many tests it skipped and what they did not test; then the closing line,
# "N passed, N failed, N skipped"; a failing test's output in full. Usage: run-tests.sh [JOBS]
set -u
cd "$(dirname "$0")/.."
jobs=${1:-$(nproc 2>/dev/null || echo 2)}
export WINEPREFIX="${WINEPREFIX:-$(pwd)/build/wine-prefix}"

passed=0
failed=0
skipped=0
status=0
seed_shown=""
# Every skip's group and reason, a line each: "GROUP<tab>REASON".
skips=$(mktemp)
trap 'rm -f "$skips"' EXIT

# What each group of tests is: CTest names a test GROUP, or GROUP:Suite.Name for each test
# of a GoogleTest program.
describe() {
    case $1 in
        core) echo "core, 32-bit Linux, AddressSanitizer and UBSan" ;;
        fuzz) echo "the fuzz target, once over its committed corpus" ;;
        audit-library) echo "the instruction audit of Korvan.dll" ;;
        audit-planted) echo "the instruction audit on planted faults" ;;
        dll) echo "Korvan.dll and the core, under Wine" ;;
        simulated-*) echo "Korvan.dll and korvan-check on a simulated processor, ${1#simulated-}, under Wine" ;;
        korvan-check) echo "korvan-check.exe on this processor, under Wine" ;;
        client-mingw) echo "a C host built by MinGW with -static -lKorvan, under Wine" ;;
        client-msvc) echo "the C host built by clang and lld-link against Korvan.lib, under Wine" ;;
        header) echo "korvan.h in every C and C++ standard, and on other targets" ;;
        bench-steps) echo "make bench-counts' single-stepping of a call, under Wine" ;;
        host-program) echo "korvan-host.exe, under Wine" ;;
        package-dist) echo "the release archive: checksum and contents" ;;
        package-find-package) echo "a find_package(Korvan) project, under Wine" ;;
        package-pkg-config) echo "programs built with pkg-config's flags, under Wine" ;;
        package-example) echo "the crossfade example, in the build and from the archive, under Wine" ;;
        package-docs-of-binary) echo "the release's README and API reference against its DLL and the code" ;;
        package-first-hour) echo "the READMEs' steps as a new user, in a home of their own, under Wine" ;;
        package-add-subdirectory) echo "a project that adds Korvan with add_subdirectory, under Wine" ;;
        package-reproducible) echo "the library's release files and archive, the same bytes from two builds" ;;
        package-uninstall) echo "make uninstall after make install" ;;
        package-make-as-new-user) echo "make test and make docs as a new user, with nothing installed or built" ;;
        *) echo "$1" ;;
    esac
}

# Prints the differential test's seed, the first time a log shows it.
show_seed() {
    [ -n "$seed_shown" ] && return
    seed=$(sed -n 's/^\(.*: \)\{0,1\}differential seed: \([0-9]*\).*/\2/p' "$1" | head -n 1)
    [ -z "$seed" ] && return
    echo "   the differential test's seed: $seed (KORVAN_SEED=n make test runs another)"
    seed_shown=yes
}

# run PRESET GROUP...: runs the preset's tests and prints a line for each group.
run() {
    preset=$1
    shift
    log=$(mktemp)
    ctest --preset "$preset" -j "$jobs" >"$log" 2>&1
    code=$?
    # A skip's reason is the line after GoogleTest's "file:line: Skipped" (or a script's
    # own "...: Skipped") in the test's output, which CTest keeps for every test in the
    # build folder's log (each preset builds in build/PRESET).
    awk '/^[0-9]+\/[0-9]+ Testing: / { name = $3; sub(/:.*/, "", name); next }
         reason { print name "\t" $0; reason = 0; next }
         /: Skipped$/ { reason = 1 }' "build/$preset/Testing/Temporary/LastTest.log" >>"$skips"
    # CTest's line for each test: "  3/40 Test  #7: NAME ....   Passed    0.12 sec", with
    # "***Failed", "***Skipped" or another "***" word in place of "Passed"; as
    # "NUMBER NAME STATUS SECONDS".
    results=$(awk '$1 ~ /^[0-9]+\/[0-9]+$/ && $2 == "Test" && $NF == "sec" {
            number = $3; gsub(/[#:]/, "", number)
            status = $(NF - 2)
            if (match($0, /\*\*\*[A-Za-z]+/)) status = substr($0, RSTART + 3, RLENGTH - 3)
            print number, $4, status, $(NF - 1)
        }' "$log")
    counted=0
    for group in "$@"; do
        # How many ran, passed, failed and were skipped, their time, and whether the group
        # is a single test of that name.
        read -r n p f s time single <<END
$(echo "$results" | awk -v group="$group" '
            { name = $2; sub(/:.*/, "", name) }
            name == group { n++; time += $4; if ($3 == "Passed") p++; else if ($3 == "Skipped") s++; else f++ }
            $2 == group { single = 1 }
            END { printf "%d %d %d %d %.1f %d\n", n, p, f, s, time, single }')
END
        printf '%s ... ' "$(describe "$group")"
        if [ "$n" -eq 0 ]; then
            f=1
            echo "FAILED: CTest ran none of its tests"
        elif [ "$single" -eq 1 ]; then
            if [ "$s" -eq 1 ]; then echo "skipped"
            elif [ "$f" -eq 0 ]; then echo "passed in $time s"
            else echo "FAILED in $time s"; fi
        else
            [ "$f" -eq 0 ] && fn="" || fn=", $f FAILED"
            [ "$s" -eq 0 ] && sn="" || sn=", $s skipped"
            echo "$p passed$fn$sn in $time s"
        fi
        passed=$((passed + p))
        skipped=$((skipped + s))
        failed=$((failed + f))
        counted=$((counted + f))
    done
    show_seed "$log"
    if [ "$code" -ne 0 ]; then
        status=1
        if [ "$counted" -eq 0 ]; then
            failed=$((failed + 1))
            echo "ctest --preset $preset exited with status $code"
        fi
        cat "$log"
    fi
    rm -f "$log"
}

run linux core
run fuzz fuzz
run win audit-library audit-planted dll \
    simulated-as-is simulated-no-avx2 simulated-no-sse2 simulated-pentium-mmx simulated-no-mmx simulated-no-cpuid \
    simulated-avx2-without-osxsave simulated-avx2-without-ymm-state korvan-check \
    client-mingw client-msvc header bench-steps host-program package-dist package-find-package \
    package-pkg-config package-example package-docs-of-binary package-first-hour package-add-subdirectory \
    package-reproducible package-uninstall package-make-as-new-user
wineserver -k 2>/dev/null

# Each reason once: how many tests it skipped, in which groups, and the reason, which says
# what was not tested.
if [ -s "$skips" ]; then
    echo "not tested here:"
    sort "$skips" | uniq -c | awk '{
            count = $1; sub(/^ *[0-9]+ /, ""); split($0, part, "\t")
            total[part[2]] += count
            where[part[2]] = where[part[2]] (where[part[2]] == "" ? "" : ", ") count " in " part[1]
        }
        END { for (reason in total) printf "   %d skipped (%s): %s\n", total[reason], where[reason], reason }' | sort
fi
echo "$passed passed, $failed failed, $skipped skipped"
exit "$status"
