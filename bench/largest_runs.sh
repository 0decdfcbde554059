#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The largest requests the dialogue accepts, run whole with the report sent to
# /dev/null under a limit on the address space: prints each run's status,
# time and peak resident memory per point. Takes minutes and about 15 GB.
#
# usage: bench/largest_runs.sh [PROGRAM] [LIMIT_KB] [POINTS CLUSTERS]...
set -euo pipefail
program=${1:-build/bench/console/gridmedoids}
limit_kb=${2:-$((23 * 1024 * 1024))}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- 2147483647 10 2147483647 2147483647
[ -x "$program" ] || { echo "missing $program: build the bench preset first" >&2; exit 2; }
stats=$(mktemp)
trap 'rm -f "$stats"' EXIT
while [ $# -ge 2 ]; do
    points=$1 clusters=$2
    shift 2
    status=0
    printf '%s %s x' "$points" "$clusters" |
        (ulimit -v "$limit_kb" && exec /usr/bin/time -f '%e %M' -o "$stats" "$program") \
            >/dev/null || status=$?
    read -r seconds kb <"$stats"
    awk -v n="$points" -v k="$clusters" -v s="$status" -v t="$seconds" -v kb="$kb" 'BEGIN {
        printf "%d points, %d clusters: status %d, %.1f s, %.2f bytes per point (%d KB)\n",
               n, k, s, t, kb * 1024 / n, kb
    }'
done
