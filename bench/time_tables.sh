#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times gridmedoids-run --input on a table against the same points as a
# report: the report of `-n POINTS -k CLUSTERS` is written once and turned
# into a CSV file with an "x,y" header; then, run after run in turn, the
# report and the CSV file are clustered again with the same k, the CSV file
# once more with --labels, and the drawn run itself with its report to a
# file and to /dev/full (where its first write fails, so that the
# difference is the cost of writing the report). The labels file is written
# whole, synced and renamed over the one before; so the drawn run is timed
# once more with its report written the same way (to a new file, then
# `sync FILE` and `mv` over the one before: two more processes, a few
# milliseconds). Prints the medians, the ratio of the CSV file to the
# report, and the cost of --labels beside the cost of writing the report,
# plainly and synced and renamed.
#
# usage: bench/time_tables.sh [BUILD_DIR] [POINTS] [CLUSTERS] [RUNS]
set -euo pipefail
build=${1:-build/bench}
points=${2:-10000000}
clusters=${3:-10}
runs=${4:-7}
run=$build/run/gridmedoids-run
[ -x "$run" ] || { echo "missing $run: build the bench preset first" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"

"$run" -n "$points" -k "$clusters" --seed 1 --quiet >"$work/report"
awk 'BEGIN { print "x,y" } { print $3 "," $4 }' "$work/report" >"$work/points.csv"
echo "report: $(stat -c %s "$work/report") bytes; CSV file: $(stat -c %s "$work/points.csv") bytes"
for _ in $(seq "$runs"); do
    time_once from-report "$work/report.out" "$run" --input "$work/report" -k "$clusters" --seed 1 --quiet
    time_once from-csv "$work/csv.out" "$run" --input "$work/points.csv" -k "$clusters" --seed 1 --quiet
    time_once with-labels "$work/labels.out" "$run" --input "$work/points.csv" -k "$clusters" --seed 1 \
        --quiet --labels "$work/labels.csv"
    time_once drawn "$work/drawn.out" "$run" -n "$points" -k "$clusters" --seed 1 --quiet
    time_once unwritten /dev/full "$run" -n "$points" -k "$clusters" --seed 1 --quiet || true
    time_once drawn-synced /dev/null sh -c '"$1" -n "$2" -k "$3" --seed 1 --quiet >"$4.new" &&
        sync "$4.new" && mv -f "$4.new" "$4"' sh "$run" "$points" "$clusters" "$work/synced.out"
done
cmp -s "$work/report.out" "$work/csv.out" || { echo "the CSV file gave another report" >&2; exit 1; }
cmp -s "$work/drawn.out" "$work/synced.out" || { echo "the synced report differs" >&2; exit 1; }
[ "$(wc -l <"$work/labels.csv")" -eq $((points + 1)) ] || { echo "labels missing" >&2; exit 1; }

m() { cut -d' ' -f1 <"$work/$1" | median; }
peak() { cut -d' ' -f2 <"$work/$1" | sort -n | tail -n 1; }
printf '%d runs each                                   median      peak\n' "$runs"
printf '%-44s %7.3f s %7d KB\n' "--input the report" "$(m from-report)" "$(peak from-report)"
printf '%-44s %7.3f s %7d KB\n' "--input the CSV file" "$(m from-csv)" "$(peak from-csv)"
printf '%-44s %7.3f s %7d KB\n' "--input the CSV file --labels" "$(m with-labels)" "$(peak with-labels)"
printf '%-44s %7.3f s\n' "-n $points -k $clusters, report to a file" "$(m drawn)"
printf '%-44s %7.3f s\n' "the same, report to /dev/full" "$(m unwritten)"
printf '%-44s %7.3f s\n' "the same, report synced and renamed" "$(m drawn-synced)"
awk -v r="$(m from-report)" -v c="$(m from-csv)" -v l="$(m with-labels)" -v d="$(m drawn)" \
    -v u="$(m unwritten)" -v s="$(m drawn-synced)" 'BEGIN {
    printf "CSV file against the report (medians)        %7.2f\n", c / r
    printf "cost of --labels                             %7.3f s\n", l - c
    printf "cost of writing the report                   %7.3f s\n", d - u
    printf "the same, synced and renamed                 %7.3f s\n", s - u
}'
