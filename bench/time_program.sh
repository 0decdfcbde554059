#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times the whole program against the floor program (the same draws, one
# stable scatter and the same report lines, nothing else) and against `cat`
# copying the program's own report into a file beside it, side by side in
# one run, with the report redirected to a file, alternating run by run so
# that all see the same machine. Prints the median and the fastest times,
# their ratios and the program's peak resident memory per point. With
# BASELINE set to another build of the program, times that one too.
#
# usage: [BASELINE=PROGRAM] bench/time_program.sh [BUILD_DIR] [POINTS] [CLUSTERS] [RUNS]
set -euo pipefail
build=${1:-build/bench}
points=${2:-10000000}
clusters=${3:-10}
runs=${4:-7}
program=$build/console/gridmedoids
floor=$build/bench/floor
for binary in "$program" "$floor"; do
    [ -x "$binary" ] || { echo "missing $binary: build the bench preset first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s %s x' "$points" "$clusters" >"$work/replies"

. "$(dirname "$0")/timing.sh"

baseline=${BASELINE:-}
for _ in $(seq "$runs"); do
    time_once program "$work/report" sh -c "exec '$program' <'$work/replies'"
    time_once floor "$work/report-floor" "$floor" "$points" "$clusters"
    time_once cat "$work/copy" cat "$work/report"
    if [ -n "$baseline" ]; then
        time_once baseline "$work/report-baseline" sh -c "exec '$baseline' <'$work/replies'"
    fi
done

program_s=$(cut -d' ' -f1 "$work/program" | median)
floor_s=$(cut -d' ' -f1 "$work/floor" | median)
program_min=$(cut -d' ' -f1 "$work/program" | fastest)
floor_min=$(cut -d' ' -f1 "$work/floor" | fastest)
cat_s=$(cut -d' ' -f1 "$work/cat" | median)
cat_min=$(cut -d' ' -f1 "$work/cat" | fastest)
program_kb=$(cut -d' ' -f2 "$work/program" | sort -n | tail -1)
awk -v p="$program_s" -v f="$floor_s" -v pm="$program_min" -v fm="$floor_min" \
    -v c="$cat_s" -v cm="$cat_min" -v kb="$program_kb" -v n="$points" -v k="$clusters" \
    -v r="$runs" 'BEGIN {
    printf "points %d, clusters %d, %d runs each        median    fastest\n", n, k, r
    printf "program                                %7.3f s  %7.3f s\n", p, pm
    printf "floor                                  %7.3f s  %7.3f s\n", f, fm
    printf "program / floor                        %7.2f    %7.2f\n", p / f, pm / fm
    printf "cat of the report into a file          %7.3f s  %7.3f s\n", c, cm
    printf "program / cat                          %7.2f    %7.2f\n", p / c, pm / cm
    printf "peak memory  %.1f bytes per point (%d KB)\n", kb * 1024 / n, kb
}'
if [ -n "$baseline" ]; then
    base_s=$(cut -d' ' -f1 "$work/baseline" | median)
    base_min=$(cut -d' ' -f1 "$work/baseline" | fastest)
    base_kb=$(cut -d' ' -f2 "$work/baseline" | sort -n | tail -1)
    awk -v p="$program_s" -v b="$base_s" -v pm="$program_min" -v bm="$base_min" \
        -v kb="$base_kb" -v n="$points" 'BEGIN {
        printf "baseline                               %7.3f s  %7.3f s\n", b, bm
        printf "baseline / program                     %7.2f    %7.2f\n", b / p, bm / pm
        printf "baseline peak memory  %.1f bytes per point (%d KB)\n", kb * 1024 / n, kb
    }'
fi
