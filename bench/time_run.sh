#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times gridmedoids-run against the dialogue, side by side in one run, each
# report redirected to a file, alternating run by run so that all see the
# same machine: the dialogue fed the replies, gridmedoids-run with the seed
# of that second (so that both cluster the same points), and
# gridmedoids-run with its passes recorded. Checks that the reports are
# the same whenever the clock did not tick in between. Prints the median
# and the fastest times, their ratios and the peak resident memory per
# point.
#
# usage: bench/time_run.sh [BUILD_DIR] [POINTS] [CLUSTERS] [RUNS]
set -euo pipefail
build=${1:-build/bench}
points=${2:-10000000}
clusters=${3:-10}
runs=${4:-7}
dialogue=$build/console/gridmedoids
run=$build/run/gridmedoids-run
for binary in "$dialogue" "$run"; do
    [ -x "$binary" ] || { echo "missing $binary: build the bench preset first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf '%s %s x' "$points" "$clusters" >"$work/replies"

. "$(dirname "$0")/timing.sh"

same=0
for i in $(seq "$runs"); do
    seed=$(date +%s)
    # Every other round the runs go first: neither gains from its place.
    if [ $((i % 2)) -eq 0 ]; then
        time_once run "$work/report-run" "$run" -n "$points" -k "$clusters" --seed "$seed" --quiet
    fi
    time_once dialogue "$work/report-dialogue" sh -c "exec '$dialogue' <'$work/replies'"
    [ "$(date +%s)" = "$seed" ] && seeded_alike=1 || seeded_alike=0
    if [ $((i % 2)) -eq 1 ]; then
        time_once run "$work/report-run" "$run" -n "$points" -k "$clusters" --seed "$seed" --quiet
    fi
    time_once passes "$work/report-passes" "$run" -n "$points" -k "$clusters" --seed "$seed" \
        --quiet --passes "$work/passes.jsonl"
    cmp -s "$work/report-run" "$work/report-passes" ||
        { echo "the record changed the report" >&2; exit 1; }
    if [ "$seeded_alike" = 1 ]; then
        # The dialogue's report without its prompts and closing text.
        prompts='Enter number of poins Enter number of clasters '
        head -c -13 "$work/report-dialogue" | tail -c +$((${#prompts} + 1)) |
            cmp -s - "$work/report-run" ||
            { echo "seed $seed: not the dialogue's report" >&2; exit 1; }
        same=$((same + 1))
    fi
done

row() { cut -d' ' -f1 "$work/$1" | $2; }
peak() { cut -d' ' -f2 "$work/$1" | sort -n | tail -1; }
awk -v d="$(row dialogue median)" -v dm="$(row dialogue fastest)" \
    -v r="$(row run median)" -v rm="$(row run fastest)" \
    -v p="$(row passes median)" -v pm="$(row passes fastest)" \
    -v dkb="$(peak dialogue)" -v rkb="$(peak run)" -v pkb="$(peak passes)" \
    -v n="$points" -v k="$clusters" -v runs="$runs" -v same="$same" \
    -v passes="$(($(wc -l <"$work/passes.jsonl") - 1))" 'BEGIN {
    printf "points %d, clusters %d, %d runs each        median    fastest\n", n, k, runs
    printf "dialogue                               %7.3f s  %7.3f s\n", d, dm
    printf "gridmedoids-run                        %7.3f s  %7.3f s\n", r, rm
    printf "gridmedoids-run --passes (%d passes)    %7.3f s  %7.3f s\n", passes, p, pm
    printf "run / dialogue                         %7.2f    %7.2f\n", r / d, rm / dm
    printf "run --passes / run                     %7.2f    %7.2f\n", p / r, pm / rm
    printf "peak memory per point: dialogue %.1f, run %.1f, run --passes %.1f bytes\n",
           dkb * 1024 / n, rkb * 1024 / n, pkb * 1024 / n
    printf "reports compared with the dialogue'"'"'s (same second): %d of %d\n", same, runs
}'
