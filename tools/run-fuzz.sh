#!/bin/sh
# Fuzzes the core against the model for a set time, on a working corpus that starts as a
# copy of the committed one and keeps what earlier runs found. Says where a failing input is.
set -u
cd "$(dirname "$0")/.."
folder=$1
seconds=$2

mkdir -p "$folder/corpus" "$folder/crashes"
for input in tests/fuzz/corpus/*; do
    [ -e "$folder/corpus/${input##*/}" ] || cp "$input" "$folder/corpus/"
done
start=$(mktemp)
(cd "$folder" && ./korvan-fuzz -max_total_time="$seconds" -max_len=1024 -artifact_prefix=crashes/ \
    -print_final_stats=1 corpus)
status=$?
found=$(find "$folder/crashes" -type f -newer "$start")
rm -f "$start"
if [ "$status" -ne 0 ] || [ -n "$found" ]; then
    for input in $found; do
        echo "fuzz: failing input kept in $input; run it again with $folder/korvan-fuzz $input"
    done
    exit 1
fi
echo "fuzz: no difference in $seconds s; the working corpus $folder/corpus has $(ls "$folder/corpus" | wc -l) inputs"
