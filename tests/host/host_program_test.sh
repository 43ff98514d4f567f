#!/bin/sh
# Runs korvan-host.exe as a user does: its exit status and its messages.
# Usage: host_program_test.sh FOLDER, the folder that holds korvan-host.exe and Korvan.dll.
set -u
cd "$1" || exit 1
work=host-program-test
rm -rf "$work" && mkdir "$work"
failures=0

# expect STATUS STDERR-LINE -- COMMAND...: runs COMMAND and compares its status and first error line.
expect() {
    want_status=$1
    want_error=$2
    shift 3
    "$@" >"$work/out" 2>"$work/err"
    status=$?
    error=$(tr -d '\r' <"$work/err" | head -n 1)
    if [ "$status" -ne "$want_status" ] || [ "$error" != "$want_error" ]; then
        echo "FAILED: $*: status $status (wanted $want_status), error '$error' (wanted '$want_error')"
        failures=$((failures + 1))
    fi
}

printf 'screen 1 8 1\nneg 1\nexpect 0\nmod 1 8 1\npos 1 1 0\nneg 1\nexpect -1\n' >"$work/good.ks"
printf 'screen 1 8 1\n\n# a comment\ninc 1 2 3\n' >"$work/short.ks"
printf 'load 1 %s/missing.png\n' "$work" >"$work/picture.ks"

expect 0 "" -- wine korvan-host.exe --help
expect 0 "" -- wine korvan-host.exe "$work/good.ks"
expect 2 "$work/short.ks:4: 'inc' takes 4 arguments (inc ID R G B), not 3" -- wine korvan-host.exe "$work/short.ks"
expect 2 "$work/picture.ks:1: cannot open '$work/missing.png'" -- wine korvan-host.exe "$work/picture.ks"
expect 2 "korvan-host: cannot open the script '$work/none.ks'" -- wine korvan-host.exe "$work/none.ks"
expect 2 "usage: korvan-host SCRIPT (korvan-host --help for more)" -- wine korvan-host.exe

rm -rf "$work"
[ "$failures" -eq 0 ] && echo "korvan-host: exit statuses and messages as expected"
[ "$failures" -eq 0 ]
