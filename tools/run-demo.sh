#!/bin/sh
# Makes the sample pictures and runs every demo script on them under Wine.
# Usage: run-demo.sh BIN OUT, where BIN holds korvan-host.exe, korvan-samples.exe and Korvan.dll.
set -eu
bin=$(cd "$1" && pwd)
mkdir -p "$2"
out=$(cd "$2" && pwd)
demo=$(cd "$(dirname "$0")/../demo" && pwd)

cd "$out"
rm -rf samples out
mkdir -p samples out
wine "$bin/korvan-samples.exe" samples >/dev/null
status=0
for script in "$demo"/*.ks; do
    echo "== $(basename "$script")"
    wine "$bin/korvan-host.exe" "$script" >"out/$(basename "$script" .ks).log" 2>&1 || status=1
    tail -n 1 "out/$(basename "$script" .ks).log"
done
wineserver -k 2>/dev/null || true
[ "$status" -eq 0 ] || { echo "a demo script failed: see $out/out/*.log"; exit 1; }
echo "the pictures are in $out/out (the samples they start from in $out/samples)"
