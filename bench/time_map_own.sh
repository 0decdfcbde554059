#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times gridmedoids-map on a person's own points, text and SVG, beside
# `wc -l` on the same file, alternating run by run: a report of DISTINCT
# distinct random points in 5 clusters (each point to the nearest of five
# centres), where the medoid silhouette stands in for the exact one, and a
# report of POINTS points in 5 gaussian blobs, cluster after cluster as
# gridmedoids-run writes them, drawn as the density view. Prints the
# medians, their ratio and the map's peak resident memory.
#
# usage: bench/time_map_own.sh [BUILD_DIR] [DISTINCT] [POINTS] [RUNS]
set -euo pipefail
build=${1:-build/bench}
distinct=${2:-1000000}
points=${3:-10000000}
runs=${4:-5}
map=$build/map/gridmedoids-map
[ -x "$map" ] || { echo "missing $map: build the bench preset first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"

python3 - "$distinct" "$points" "$work/distinct" "$work/blobs" <<'PYTHON'
import random, sys
distinct, points = int(sys.argv[1]), int(sys.argv[2])
r = random.Random(11)
centres = [(200000, 200000), (800000, 200000), (200000, 800000), (800000, 800000), (500000, 500000)]
with open(sys.argv[3], "w") as out:
    seen = set()
    while len(seen) < distinct:
        p = (r.randrange(1000000), r.randrange(1000000))
        if p not in seen:
            seen.add(p)
            c = min(range(5), key=lambda i: (p[0] - centres[i][0]) ** 2 + (p[1] - centres[i][1]) ** 2)
            out.write("%d : %d %d\n" % (c, p[0], p[1]))
with open(sys.argv[4], "w") as out:
    for c, (x, y) in enumerate(centres):
        for _ in range(points // 5):
            out.write("%d : %d %d\n" % (c, round(r.gauss(x / 10000, 8)), round(r.gauss(y / 10000, 8))))
PYTHON

# seconds COMMAND...: the wall time of one run, as bench/time_map.sh takes
# it, with no time(1) in front of wc.
seconds() {
    local start=$EPOCHREALTIME
    "$@" >/dev/null
    awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", e - s }'
}
for name in distinct blobs; do
    : >"$work/$name.wc"
    : >"$work/$name.map"
    for _ in $(seq "$runs"); do
        seconds wc -l "$work/$name" >>"$work/$name.wc"
        seconds "$map" --svg "$work/map.svg" "$work/$name" >>"$work/$name.map"
    done
    /usr/bin/time -f '%M' -o "$work/kb" "$map" --svg "$work/map.svg" "$work/$name" >/dev/null
    awk -v w="$(median <"$work/$name.wc")" -v m="$(median <"$work/$name.map")" \
        -v kb="$(cat "$work/kb")" \
        -v lines="$(wc -l <"$work/$name")" -v bytes="$(stat -c %s "$work/$name")" -v n="$name" 'BEGIN {
        printf "%s: %d lines, %d bytes; medians of the runs\n", n, lines, bytes
        printf "  wc -l                          %8.3f s\n", w
        printf "  gridmedoids-map, text and SVG  %8.3f s, %.1f times wc -l, %d KB\n", m, m / w, kb
    }'
done
