#!/bin/sh
# Runs korvan-host.exe as a user does: its exit status and its messages, its command line,
# file names that reach the disk, and the korvan-host command that runs it under Wine: piped
# into grep, beside a persistent wineserver, and from an installed prefix.
# Usage: host_program_test.sh FOLDER, the folder that holds korvan-host.exe and Korvan.dll.
set -u
tools=$(cd "$(dirname "$0")/../../tools" && pwd)
cd "$1" || exit 1
work=$(pwd)/host-program-test
# A run that stopped before the end may have left its append-only folder so.
chattr -a "$work/append-only" 2>/dev/null
rm -rf "$work" && mkdir "$work"
failures=0
checks=0

fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

# expect STATUS STDERR-LINE -- COMMAND...: runs COMMAND and compares its status and first error
# line; a STDERR-LINE ending in * need only begin the line.
expect() {
    want_status=$1
    want_error=$2
    shift 3
    checks=$((checks + 1))
    "$@" >"$work/out" 2>"$work/err"
    status=$?
    error=$(tr -d '\r' <"$work/err" | head -n 1)
    case $want_error in
        *\*) matches=$(case $error in "${want_error%\*}"*) echo yes ;; esac) ;;
        *) matches=$([ "$error" = "$want_error" ] && echo yes) ;;
    esac
    if [ "$status" -ne "$want_status" ] || [ -z "$matches" ]; then
        fail "$*: status $status (wanted $want_status), error '$error' (wanted '$want_error')"
    fi
}

# expect_output LINE: the last command printed LINE on its standard output.
expect_output() {
    checks=$((checks + 1))
    tr -d '\r' <"$work/out" | grep -qxF -- "$1" || fail "no output line '$1' in: $(tr -d '\r' <"$work/out")"
}

printf 'screen 1 8 1\nneg 1\nexpect 0\nmod 1 8 1\npos 1 1 0\nneg 1\nexpect -1\n' >"$work/good.ks"
printf 'screen 1 8 1\n\n# a comment\ninc 1 2 3\n' >"$work/short.ks"
printf 'load 1 %s/missing.png\n' "$work" >"$work/picture.ks"

expect 0 "" -- wine korvan-host.exe --help
# The help's commands come from the table the host runs, and it lists every exit status.
for line in "  neg ID                          _mmx_neg@16: invert" \
    "  expect RESULT                   stop with an error unless the last call returned RESULT" \
    "  3  the script ran to its end, but a call was refused that no expect -1 followed"; do
    expect_output "$line"
done
expect 0 "" -- wine korvan-host.exe "$work/good.ks"
expect_output "good.ks: 3 calls, 1 refusal as expected, 0 pictures"
expect_output "neg 1 -> -1: screen 1's anchor (1, 0) leaves no 8 x 1 block inside its 8 x 1 pixels"
# A refusal that no expect -1 follows fails the run, after the script has run to its end.
head -n 6 "$work/good.ks" >"$work/unexpected.ks"
expect 3 "" -- wine korvan-host.exe "$work/unexpected.ks"
expect_output "unexpected.ks: 3 calls, 1 refusal not expected (line 6), 0 pictures"
expect 2 "$work/short.ks:4: 'inc' takes 4 arguments (inc ID R G B), not 3" -- wine korvan-host.exe "$work/short.ks"
expect 2 "$work/picture.ks:1: cannot load '$work/missing.png': no such file" -- wine korvan-host.exe "$work/picture.ks"
expect 2 "korvan-host: cannot open the script '$work/none.ks': no such file" -- \
    wine korvan-host.exe "$work/none.ks"
# A script of NUL bytes is one line too long, not an empty script.
truncate -s 2M "$work/zeros.ks"
expect 2 "$work/zeros.ks:1: line too long (more than 1048576 bytes)" -- wine korvan-host.exe "$work/zeros.ks"

# Only a regular file is read as a script or a picture, and no name that Windows keeps for a
# device is opened: not the device, nor a file of that name, whose expect would fail if it ran.
mkfifo "$work/fifo.ks"
ln -s loop-b "$work/loop-a" && ln -s loop-a "$work/loop-b"
for name in nul.ks aux.ks com1.ks "COM1:" "conin\$" "LPT1:x.ks"; do
    printf 'ver\nexpect 5\n' >"$work/$name"
    expect 2 "korvan-host: cannot open the script '$work/$name': the name is reserved by Windows for a device" -- \
        wine korvan-host.exe -- "$work/$name"
done
expect 2 "korvan-host: cannot open the script '$work/fifo.ks': it is not a regular file, but a device, a pipe or a socket" -- \
    wine korvan-host.exe "$work/fifo.ks"
expect 2 "korvan-host: cannot open the script '/dev/zero': it is not a regular file, but a device, a pipe or a socket" -- \
    wine korvan-host.exe /dev/zero
expect 2 "korvan-host: cannot open the script '.': it is a folder" -- wine korvan-host.exe .
expect 2 "korvan-host: cannot open the script '$work/loop-a': its symbolic links lead round in a loop" -- \
    wine korvan-host.exe "$work/loop-a"
printf 'load 1 "%s/fifo.ks"\n' "$work" >"$work/fifo-picture.ks"
expect 2 "$work/fifo-picture.ks:1: cannot load '$work/fifo.ks': it is not a regular file, but a device, a pipe or a socket" -- \
    wine korvan-host.exe "$work/fifo-picture.ks"

# Output that cannot be written is an error, and a closed pipe ends the script: its last
# line, a save, never runs. The output outgrows what a pipe holds before its reader ends.
expect 2 "korvan-host: cannot write to standard output: disk full" -- sh -c 'wine korvan-host.exe "$1" >/dev/full' sh "$work/good.ks"
awk -v save="$work/late.bmp" 'BEGIN { for (i = 0; i < 30000; i++) print "ver"; print "screen 1 1 1"; print "save 1 \"" save "\"" }' \
    >"$work/long.ks"
checks=$((checks + 1))
{ wine korvan-host.exe "$work/long.ks" 2>"$work/err"; echo $? >"$work/status"; } | head -n 1 >/dev/null
error=$(tr -d '\r' <"$work/err")
[ "$(cat "$work/status")" = 2 ] && [ "$error" = "korvan-host: cannot write to standard output: the pipe is closed" ] &&
    [ ! -e "$work/late.bmp" ] ||
    fail "into head -1: status $(cat "$work/status"), error '$error', the last line ran: $([ -e "$work/late.bmp" ] && echo yes)"
expect 2 "usage: korvan-host [--max-pixels N] SCRIPT|- (korvan-host --help for more)" -- wine korvan-host.exe
expect 2 "korvan-host: unknown option '--frob' (korvan-host --help for more)" -- wine korvan-host.exe --frob x.ks

expect 0 "" -- wine korvan-samples.exe --help
expect_output "usage: korvan-samples DIR"
checks=$((checks + 1))
[ ! -e ./--help ] || fail "korvan-samples --help made a folder called --help"
expect 2 "usage: korvan-samples DIR (korvan-samples --help for more)" -- wine korvan-samples.exe --frob

expect 0 "" -- wine korvan-host.exe --version
expect_output "korvan-host 0.3.0"
expect_output "file version: 0.2.0.0"
expect_output "_mmx_ver@16: -20"
checks=$((checks + 1))
tr -d '\r' <"$work/out" | grep -qx 'Korvan.dll: [A-Z]:\\.*\\Korvan.dll' || fail "--version names no full path: $(cat "$work/out")"

# A script with a byte-order mark and CRLF line ends, named in UTF-8 on the command line, saves
# to names with spaces and non-ASCII letters, which must reach the disk as UTF-8, and stops at
# a line whose escape byte must not reach the terminal, and which stops the script before
# its first line runs.
script="$work/scr$(printf '\303\257')pt.ks"
printf '\357\273\277screen 1 8 8 200 100 50\r\nsave 1 "%s/my caf\303\251.bmp"\r\nload 2 "%s/my caf\303\251.bmp"\r\n' \
    "$work" "$work" >"$script"
expect 0 "" -- wine korvan-host.exe "$script"
expect_output "loaded $work/my café.bmp into screen 2 (8 x 8)"
checks=$((checks + 1))
[ -f "$work/my café.bmp" ] || fail "no file '$work/my café.bmp' but: $(ls "$work")"
printf 'in\033[31mc 2 1 1 1\r\n' >>"$script"
expect 2 "$script:4: unknown command 'in\\x1b[31mc'" -- wine korvan-host.exe "$script"
checks=$((checks + 1))
[ ! -s "$work/out" ] || fail "lines ran before the bad line 4: $(cat "$work/out")"

# Two hosts that save one file, beside a third that reads it, wait for each other's moves:
# each save succeeds, where once one of them stopped with "permission denied" within 50.
awk 'BEGIN { print "screen 1 64 64 10 20 30"; for (i = 0; i < 50; i++) print "save 1 shared.png" }' >"$work/saver.ks"
awk 'BEGIN { for (i = 0; i < 50; i++) print "load 1 shared.png" }' >"$work/reader.ks"
(cd "$work" && wine "$OLDPWD/korvan-host.exe" saver.ks >/dev/null 2>&1 && wine "$OLDPWD/korvan-host.exe" reader.ks >/dev/null 2>&1)
checks=$((checks + 1))
(cd "$work" && wine "$OLDPWD/korvan-host.exe" saver.ks >saver-1.out 2>&1; echo $? >saver-1.status) &
(cd "$work" && wine "$OLDPWD/korvan-host.exe" saver.ks >saver-2.out 2>&1; echo $? >saver-2.status) &
(cd "$work" && wine "$OLDPWD/korvan-host.exe" reader.ks >/dev/null 2>&1) &
wait
[ "$(cat "$work/saver-1.status") $(cat "$work/saver-2.status")" = "0 0" ] ||
    fail "two hosts saving one file: $(tail -n 1 "$work/saver-1.out") / $(tail -n 1 "$work/saver-2.out")"

# In a folder that takes new files but lets none be removed or renamed, a new picture is
# saved, and a save that cannot replace one leaves no temporary file there.
mkdir "$work/append-only"
if chattr +a "$work/append-only" 2>/dev/null; then
    printf 'screen 1 2 2\nsave 1 "%s/append-only/new.png"\nsave 1 "%s/append-only/new.png"\n' "$work" "$work" >"$work/append.ks"
    expect 2 "$work/append.ks:3: cannot save '$work/append-only/new.png': it is in use by another program, or its folder lets no file in it be replaced" -- \
        wine korvan-host.exe "$work/append.ks"
    checks=$((checks + 1))
    [ "$(ls -A "$work/append-only")" = new.png ] || fail "the append-only folder holds: $(ls -A "$work/append-only")"
    chattr -a "$work/append-only"
else
    echo "skipped the append-only folder: chattr +a is refused here (not root, or the file system has no such flag)"
fi

# The pixel limit reaches the picture loader.
printf 'load 1 "%s/my caf\303\251.bmp"\n' "$work" >"$work/limit.ks"
expect 0 "" -- wine korvan-host.exe --max-pixels 64 "$work/limit.ks"
expect 2 "$work/limit.ks:1: cannot load '$work/my café.bmp': too large*" -- wine korvan-host.exe --max-pixels=63 "$work/limit.ks"

# Without Korvan.dll beside it (or in the current folder), the host says so; and the korvan-host
# command names a DLL that Windows itself cannot load for a program, here the C host, which
# imports Korvan.dll.
mkdir "$work/alone"
cp korvan-host.exe korvan-client.exe "$work/alone/"
cp "$tools/korvan-host.sh" "$work/alone/korvan-host"
cd "$work/alone"
expect 1 "korvan-host: cannot load Korvan.dll, looked for beside korvan-host.exe and on the search path: *" -- \
    wine korvan-host.exe "$work/good.ks"
# A Korvan.dll that is found but is no library is named by its path, the system's words
# whole, with no insert such as %1 left in them.
printf 'MZ, but no more of a library' >Korvan.dll
expect 1 "korvan-host: cannot load $(winepath -w "$work/alone/Korvan.dll" 2>/dev/null): Bad EXE format for it (error 193)" -- \
    wine korvan-host.exe "$work/good.ks"
rm Korvan.dll
mv korvan-client.exe korvan-host.exe
expect 1 "korvan-host: Windows cannot load Korvan.dll, which *" -- sh korvan-host
checks=$((checks + 1))
grep -q 'alone.korvan-host.exe needs$' "$work/err" || fail "the missing DLL's needer is not named: $(cat "$work/err")"
cd - >/dev/null

# The korvan-host command passes standard input and output through: the script from "-".
mkdir "$work/command"
cp korvan-host.exe Korvan.dll "$work/command/"
cp "$tools/korvan-host.sh" "$work/command/korvan-host"
printf 'ver\nexpect -20\n' >"$work/ver.ks"
expect 0 "" -- sh "$work/command/korvan-host" - <"$work/ver.ks"
expect_output "ver -> -20"
expect_output "<stdin>: 1 call, 0 pictures"
printf 'ver\nexpect 0\n' >"$work/ver.ks"
expect 2 "<stdin>:2: expected 0, but the last call returned -20" -- sh "$work/command/korvan-host" - <"$work/ver.ks"

# A script from standard input is read whole and checked before its first line runs.
printf 'ver\nbrighten 1\n' >"$work/late-error.ks"
expect 2 "<stdin>:2: unknown command 'brighten'" -- sh "$work/command/korvan-host" - <"$work/late-error.ks"
checks=$((checks + 1))
[ ! -s "$work/out" ] || fail "line 1 ran before the bad line 2: $(cat "$work/out")"

# Signals to the command stop the program, SIGKILL too, which the command cannot pass on. The
# script comes from a pipe that stays open, so that the program would wait for it for ever.
# The program is found as the command's child once Wine runs korvan-host.exe; it must be
# gone, or a zombie, within 5 s of the signal.
mkfifo "$work/endless"
for signal in KILL TERM HUP; do
    checks=$((checks + 1))
    sh "$work/command/korvan-host" - <"$work/endless" >/dev/null 2>&1 &
    command=$!
    exec 7>"$work/endless"
    program=
    for _ in $(seq 100); do
        child=$(pgrep -P "$command" | head -n 1)
        [ -n "$child" ] && grep -q 'korvan-host\.exe' "/proc/$child/cmdline" 2>/dev/null && program=$child && break
        sleep 0.1
    done
    [ -n "$program" ] || fail "the command started no program in 10 s"
    kill -"$signal" "$command"
    state=
    for _ in $(seq 50); do
        state=$(awk '/^State:/ { print $2 }' "/proc/$program/status" 2>/dev/null)
        [ -z "$state" ] || [ "$state" = Z ] && break
        sleep 0.1
    done
    [ -z "$state" ] || [ "$state" = Z ] || { fail "SIG$signal to the command left its program running"; kill -KILL "$program"; }
    exec 7>&-
    wait "$command" 2>/dev/null
    status=$?
    case $signal in KILL) wanted=137 ;; TERM) wanted=143 ;; HUP) wanted=129 ;; esac
    [ "$status" = "$wanted" ] || fail "after SIG$signal the command's status is $status, not $wanted"
done

# The command as users run it: its output piped into grep, with LF line ends on both streams.
checks=$((checks + 1))
count=$(sh "$work/command/korvan-host" "$work/good.ks" 2>/dev/null | grep -c -e '-> 0$' -e 'pixels$')
[ "$count" = 3 ] || fail "grep found $count lines ending in '-> 0' or 'pixels', not 3"
checks=$((checks + 1))
sh "$work/command/korvan-host" "$work/short.ks" >"$work/out" 2>"$work/err"
if grep -q "$(printf '\r')" "$work/out" "$work/err"; then fail "the command's output holds CR: $(cat -A "$work/out" "$work/err")"; fi

# Beside a persistent wineserver that this run starts, the command ends with its program,
# though Wine's services keep the standard error they were started with. timeout only
# guards against the hang.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
wineserver -p 2>/dev/null
checks=$((checks + 1))
timeout 120 sh -c 'sh "$1" --version 2>&1 | grep -c . >"$2"' sh "$work/command/korvan-host" "$work/lines"
status=$?
lines=$(cat "$work/lines")
[ "$status" = 0 ] && [ "$lines" = 4 ] ||
    fail "beside a persistent wineserver, --version | grep gave status $status (124: it hung) and $lines lines, not 4"
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

# Installed elsewhere, the command keeps its prefix in the user's data folder, never beside
# or inside the install; WINEPREFIX overrides it. The existing prefix stands in for a new one.
prefix=$WINEPREFIX
install=$work/installed/usr
cmake --install . --prefix "$install" >/dev/null || fail "cmake --install failed"
mkdir -p "$work/home/.local/share/korvan" "$work/data/korvan"
ln -s "$prefix" "$work/home/.local/share/korvan/wine-prefix"
ln -s "$prefix" "$work/data/korvan/wine-prefix"
expect 0 "" -- env -u WINEPREFIX -u XDG_DATA_HOME HOME="$work/home" "$install/bin/korvan-host" --version
expect 0 "" -- env -u WINEPREFIX HOME="$work/nowhere" XDG_DATA_HOME="$work/data" "$install/bin/korvan-host" --version
expect 0 "" -- env HOME="$work/nowhere" XDG_DATA_HOME="$work/nowhere" WINEPREFIX="$prefix" "$install/bin/korvan-host" --version
checks=$((checks + 1))
made=$(cd "$work" && ls -d installed/* installed/usr/* nowhere 2>/dev/null | tr '\n' ' ')
[ "$made" = "installed/usr installed/usr/bin installed/usr/include installed/usr/lib installed/usr/share " ] ||
    fail "the install's folders, or a new prefix, are: $made"

rm -rf "$work"
[ "$failures" -eq 0 ] && echo "korvan-host: $checks checks as expected"
[ "$failures" -eq 0 ]
