#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times gridmedoids-map summarising a report of the program, text and SVG,
# beside `wc -l` on the same file, alternating run by run so that both see
# the same machine; prints the medians, the fastest times and their ratio,
# and the map's peak resident memory.
#
# usage: bench/time_map.sh [BUILD_DIR] [POINTS] [CLUSTERS] [RUNS]
set -euo pipefail
build=${1:-build/bench}
points=${2:-10000000}
clusters=${3:-10}
runs=${4:-11}
program=$build/console/gridmedoids
map=$build/map/gridmedoids-map
for binary in "$program" "$map"; do
    [ -x "$binary" ] || { echo "missing $binary: build the bench preset first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s %s x' "$points" "$clusters" | "$program" >"$work/report"
echo "report: $(stat -c %s "$work/report") bytes, $points points in $clusters clusters"

# seconds COMMAND...: the wall time of one run, in seconds.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
for _ in $(seq "$runs"); do
    seconds wc -l "$work/report" >>"$work/wc"
    seconds "$map" --svg "$work/map.svg" "$work/report" >>"$work/map"
done
/usr/bin/time -f '%M' -o "$work/kb" "$map" --svg "$work/map.svg" "$work/report" >/dev/null

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
fastest() { sort -n | head -n 1; }
awk -v w="$(median <"$work/wc")" -v m="$(median <"$work/map")" \
    -v wf="$(fastest <"$work/wc")" -v mf="$(fastest <"$work/map")" \
    -v kb="$(cat "$work/kb")" -v n="$points" -v r="$runs" 'BEGIN {
    printf "%d runs each                      median   fastest\n", r
    printf "wc -l                           %7.3f s %7.3f s\n", w, wf
    printf "gridmedoids-map, text and SVG   %7.3f s %7.3f s\n", m, mf
    printf "ratio                           %7.2f   %7.2f\n", m / w, mf / wf
    printf "peak memory  %.2f bytes per point (%d KB)\n", kb * 1024 / n, kb
}'
