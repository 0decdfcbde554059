#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times gridmedoids-run --input on the report of a drawn run against that
# run itself: the report of `-n POINTS -k CLUSTERS` is written once, then,
# alternating run by run so that both see the same machine, the drawn run
# is timed again (its report to a file) beside the run that reads that
# report back with --input and the same k, and beside gridmedoids-map's
# summary of it. Prints the medians, the fastest times, the ratio of the
# reading run to the drawn one and the peak resident memory of each.
#
# usage: bench/time_input.sh [BUILD_DIR] [POINTS] [CLUSTERS] [RUNS]
set -euo pipefail
build=${1:-build/bench}
points=${2:-10000000}
clusters=${3:-10}
runs=${4:-7}
run=$build/run/gridmedoids-run
map=$build/map/gridmedoids-map
for binary in "$run" "$map"; do
    [ -x "$binary" ] || { echo "missing $binary: build the bench preset first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"

"$run" -n "$points" -k "$clusters" --seed 1 --quiet >"$work/report"
echo "report: $(stat -c %s "$work/report") bytes, $points points in $clusters clusters"
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 0 ]; then
        time_once input "$work/input.out" "$run" --input "$work/report" -k "$clusters" --seed 1 --quiet
    fi
    time_once drawn "$work/drawn.out" "$run" -n "$points" -k "$clusters" --seed 1 --quiet
    if [ $((i % 2)) -eq 1 ]; then
        time_once input "$work/input.out" "$run" --input "$work/report" -k "$clusters" --seed 1 --quiet
    fi
    time_once map "$work/map.out" "$map" "$work/report"
done
cmp -s "$work/drawn.out" "$work/report" || { echo "the drawn run's report changed" >&2; exit 1; }

row() {
    local label=$1 name=$2
    printf '%-34s %7.3f s %7.3f s %8d KB\n' "$label" "$(cut -d' ' -f1 <"$work/$name" | median)" \
        "$(cut -d' ' -f1 <"$work/$name" | fastest)" "$(cut -d' ' -f2 <"$work/$name" | sort -n | tail -n 1)"
}
printf '%d runs each                          median   fastest      peak\n' "$runs"
row "gridmedoids-run -n $points -k $clusters" drawn
row "gridmedoids-run --input that report" input
row "gridmedoids-map of that report" map
awk -v d="$(cut -d' ' -f1 <"$work/drawn" | median)" -v i="$(cut -d' ' -f1 <"$work/input" | median)" \
    'BEGIN { printf "--input against -n (medians)       %7.2f\n", i / d }'
