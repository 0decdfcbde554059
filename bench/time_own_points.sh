#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the clustering of own points with many distinct positions (n
# distinct random points in a side by side square, k clusters, 32-bit
# codes) with the own-points driver, each row RUNS times, and prints the
# median and fastest times of the clustering alone, the whole process's
# median wall time, and its peak resident memory (/usr/bin/time -v).
#
# usage: bench/time_own_points.sh [BUILD_DIR] [RUNS] [POINTS:CLUSTERS ...]
#   default rows 20000:10 and 100000:10, side 1000
set -euo pipefail
build=${1:-build/bench}
runs=${2:-5}
shift $(($# > 2 ? 2 : $#))
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(20000:10 100000:10)
driver=$build/bench/own-points
[ -x "$driver" ] || { echo "missing $driver: build the bench preset first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"

printf '%-22s %5s %12s %12s %12s %10s\n' "points, clusters" runs "median" "fastest" "process" "peak KB"
for row in "${rows[@]}"; do
    n=${row%%:*}
    k=${row##*:}
    : >"$work/cluster"
    : >"$work/process"
    : >"$work/memory"
    for _ in $(seq "$runs"); do
        /usr/bin/time -v -o "$work/time" "$driver" "$n" "$k" >"$work/out"
        sed -E 's/.*: ([0-9.e+-]+) s,.*/\1/' "$work/out" >>"$work/cluster"
        awk -F': ' '/Elapsed \(wall clock\)/ { n = split($2, t, ":"); s = 0;
            for (i = 1; i <= n; ++i) s = s * 60 + t[i]; print s }' "$work/time" >>"$work/process"
        awk -F': ' '/Maximum resident set size/ { print $2 }' "$work/time" >>"$work/memory"
    done
    printf '%-22s %5d %10.3f s %10.3f s %10.2f s %10d\n' "$n, $k" "$runs" \
        "$(median <"$work/cluster")" "$(sort -n "$work/cluster" | head -n 1)" \
        "$(median <"$work/process")" "$(sort -n "$work/memory" | tail -n 1)"
done
