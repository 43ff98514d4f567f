#!/bin/sh
# Draws the ratio of each export's time to its stream bound, per screen size, for Korvan
# beside OpenCV and pixman, from the CSV files of make bench and make bench-peers.
# Usage: performance-chart.sh BENCH_CSV PEERS_CSV OUT_PNG
set -eu
bench=$1
peers=$2
out=$3
data=$(mktemp)
trap 'rm -f "$data"' EXIT

# One line per export and size: Korvan's export at the worse alignment, then each peer,
# each over the bound (the export's memory streams over memcpy's three).
awk -F, '
    BEGIN {
        split("inc dec neg add sub mix abc msk", ops, " ")
        split("320x240 640x480 1920x1080", sizes, " ")
        bound["inc"] = bound["dec"] = bound["neg"] = 2 / 3
        bound["add"] = bound["sub"] = bound["mix"] = 1
        bound["abc"] = bound["msk"] = 4 / 3
    }
    FNR == 1 { file++; next }
    file == 1 && $6 == "export" { k = $1 " " $2; if ($11 > korvan[k]) korvan[k] = $11 }
    file == 1 && $1 == "processor" { processor = $2 ", " $3; kernels = toupper($6) }
    file == 2 { k = $1 " " $2; peer[$3, k] = $7 / bound[$1] }
    END {
        print "# " processor
        print "# " kernels
        print "export OpenCV pixman Korvan"
        for (s = 1; s <= 3; s++)
            for (o = 1; o <= 8; o++) {
                k = ops[o] " " sizes[s]
                opencv = ((("OpenCV", k) in peer) ? sprintf("%.3f", peer["OpenCV", k]) : "?")
                pixman = ((("pixman", k) in peer) ? sprintf("%.3f", peer["pixman", k]) : "?")
                printf "\"%s %s\" %s %s %.3f\n", ops[o], sizes[s], opencv, pixman, korvan[k]
            }
    }' "$bench" "$peers" >"$data"

# The processor and the DLL's kernels, from the comment lines above.
processor=$(sed -n '1s/^# //p' "$data")
kernels=$(sed -n '2s/^# //p' "$data")

gnuplot <<GNUPLOT
set terminal pngcairo size 1400,560 font "sans,10"
set output "$out"
set title "Time over the memory-stream bound (1 = as fast as the memory allows; lower is better), warm caches\\n${processor:-an unnamed processor}"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set datafile missing "?"
set key top left
set ylabel "time / bound"
set yrange [0:*]
set logscale y 2
set yrange [0.25:16]
set ytics (0.25, 0.5, 1, 2, 4, 8, 16)
set grid ytics
set xtics rotate by -50 scale 0
set arrow from graph 0, first 1 to graph 1, first 1 nohead lw 1.5 dt 2
plot "$data" using 4:xtic(1) title "Korvan (${kernels:-its fastest kernels}, through the DLL, worse alignment)" lc rgb "#1f77b4", \
     "" using 2 title "OpenCV" lc rgb "#ff7f0e", \
     "" using 3 title "pixman" lc rgb "#2ca02c"
GNUPLOT
echo "wrote $out"
