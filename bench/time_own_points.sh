#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times gridmedoids-run on a person's own points (--input FILE -k K --seed 1
# --quiet, the report to a file): n distinct integer points, uniform in a
# square or in 10 gaussian blobs, each row RUNS times, with the median and
# fastest wall times and the peak resident memory. Beside each row,
# scikit-learn's KMeans(n_init=1) on one thread fits the same file once
# (Debian's python3-sklearn, run by /usr/bin/python3), when installed; the
# script says when it is not, and skips it where every point is its own
# cluster. Run it pinned to one core (taskset -c N) for one-thread figures.
#
# usage: bench/time_own_points.sh [BUILD_DIR] [RUNS] [POINTS:CLUSTERS[:SHAPE] ...]
#   SHAPE is uniform (the default) or blobs; CLUSTERS "all" makes every
#   point its own cluster. The default rows are the targets':
#   1000000:10 1000000:10:blobs 10000000:10 100000:1000 1000000:1000 100000:all
set -euo pipefail
build=${1:-build/bench}
runs=${2:-3}
shift $(($# > 2 ? 2 : $#))
rows=("$@")
[ ${#rows[@]} -gt 0 ] ||
    rows=(1000000:10 1000000:10:blobs 10000000:10 100000:1000 1000000:1000 100000:all)
run=$build/run/gridmedoids-run
[ -x "$run" ] || { echo "missing $run: build the bench preset first" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
peer=$here/own_points_peer.py
python=/usr/bin/python3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/timing.sh"

# Debian's own python3: another interpreter earlier on PATH may lack the package.
have_peer=0
if [ -x "$python" ] && "$python" -c 'import numpy' 2>/dev/null; then
    if "$python" -c 'import sklearn, threadpoolctl' 2>/dev/null; then
        have_peer=1
    else
        echo "scikit-learn is not installed (Debian's python3-sklearn): no KMeans beside the rows"
    fi
else
    echo "no $python with numpy (python3-numpy): cannot write the points"
    exit 2
fi

printf '%-30s %4s %10s %10s %12s %10s %14s\n' "points, clusters, shape" runs median fastest "peak memory" "per point" "KMeans fit"
for row in "${rows[@]}"; do
    IFS=: read -r n k shape <<<"$row"
    shape=${shape:-uniform}
    [ "$k" != all ] || k=$n
    input=$work/$n-$shape.txt
    [ -f "$input" ] || "$python" "$peer" write "$input" "$n" "$shape"
    label=run-$n-$k-$shape
    for _ in $(seq "$runs"); do
        time_once "$label" "$work/report" "$run" --input "$input" -k "$k" --seed 1 --quiet
    done
    peak=$(awk '{ print $2 }' "$work/$label" | sort -n | tail -n 1)
    if [ "$have_peer" -eq 0 ]; then
        fit="not installed"
    elif [ "$k" -ge "$n" ]; then
        fit="not run, k >= n"
    else
        fit="$("$python" "$peer" kmeans "$input" "$k") s"
    fi
    printf '%-30s %4d %8.2f s %8.2f s %9.1f MB %7.1f B %14s\n' "$n, $k, $shape" "$runs" \
        "$(median <"$work/$label")" "$(fastest <"$work/$label" | awk '{ print $1 }')" "$(awk -v p="$peak" 'BEGIN { print p / 1024 }')" \
        "$(awk -v p="$peak" -v n="$n" 'BEGIN { print p * 1024 / n }')" "$fit"
done
