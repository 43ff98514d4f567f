#!/bin/sh
# Makes the sample pictures and runs every demo script on them under Wine, printing the line
# that sums up each script, then where the pictures are. A script fails the demo when it
# stops with an error or a call is refused that the script does not expect to be.
# Usage: run-demo.sh BIN OUT, where BIN holds korvan-host (and its .exe), korvan-samples.exe and Korvan.dll.
set -eu
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
demo=$(cd "$(dirname "$0")/../demo" && pwd)

cd "$out"
rm -rf samples out
mkdir -p samples out
export WINEPREFIX="${WINEPREFIX:-$bin/../../wine-prefix}"
[ -d "$WINEPREFIX" ] || WINEDEBUG=-all wineboot --init >/dev/null 2>&1
WINEDEBUG=-all wine "$bin/korvan-samples.exe" samples >/dev/null
status=0
for script in "$demo"/*.ks; do
    log="out/$(basename "$script" .ks).log"
    if sh "$bin/korvan-host" "$script" >"$log" 2>&1; then
        summary=$(tail -n 1 "$log" | tr -d '\r')
        echo "$summary"
        case $summary in *"not expected"*) status=1 ;; esac
    else
        echo "$(basename "$script"): $(tail -n 1 "$log" | tr -d '\r')"
        status=1
    fi
done
wineserver -k 2>/dev/null || true
[ "$status" -eq 0 ] || { echo "a demo script failed: see $out/out/*.log"; exit 1; }
echo "the pictures are in $out/out (the samples they start from in $out/samples)"
