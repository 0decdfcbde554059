#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The largest report the program writes, 2147483647 lines (about 18 GB),
# piped straight into gridmedoids-map under a limit on the map's address
# space: prints the map's status, time and peak resident memory per point,
# and the first lines of its summary. Takes minutes.
#
# usage: bench/largest_map.sh [BUILD_DIR] [LIMIT_KB] [CLUSTERS]
set -euo pipefail
build=${1:-build/bench}
limit_kb=${2:-$((23 * 1024 * 1024))}
clusters=${3:-10}
points=2147483647
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
printf '%s %s x' "$points" "$clusters" | "$build/console/gridmedoids" |
    (ulimit -v "$limit_kb" && exec /usr/bin/time -f '%e %M' -o "$work/stats" \
        "$build/map/gridmedoids-map") >"$work/summary" || status=$?
read -r seconds kb <"$work/stats"
awk -v n="$points" -v s="$status" -v t="$seconds" -v kb="$kb" 'BEGIN {
    printf "%d-line report: status %d, %.1f s, %.2f bytes per point (%d KB)\n", n, s, t,
           kb * 1024 / n, kb
}'
head -n 8 "$work/summary"
