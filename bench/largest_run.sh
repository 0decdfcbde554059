#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The dialogue on the largest request it accepts, then gridmedoids-run on
# the same request and seed, with and without its passes recorded, one
# after the other, each report sent to /dev/null under a limit
# on the address space: prints each run's status, time and peak resident
# memory per point. Takes a minute or more and about 7 GB at a time.
#
# usage: bench/largest_run.sh [BUILD_DIR] [LIMIT_KB] [POINTS] [CLUSTERS]
set -euo pipefail
build=${1:-build/bench}
limit_kb=${2:-23000000}
points=${3:-2147483647}
clusters=${4:-10}
run=$build/run/gridmedoids-run
dialogue=$build/console/gridmedoids
for binary in "$run" "$dialogue"; do
    [ -x "$binary" ] || { echo "missing $binary: build the bench preset first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# measure LABEL COMMAND...: runs it under the limit and prints its figures.
measure() {
    local label=$1 status=0
    shift
    (ulimit -v "$limit_kb" && exec /usr/bin/time -f '%e %M' -o "$work/stats" "$@") \
        </dev/null >/dev/null 2>"$work/err" || status=$?
    read -r seconds kb <"$work/stats"
    awk -v l="$label" -v n="$points" -v s="$status" -v t="$seconds" -v kb="$kb" 'BEGIN {
        printf "%-28s status %d, %.1f s, %.2f bytes per point (%d KB)\n", l, s, t, kb * 1024 / n, kb
    }'
    grep -v '^gridmedoids-run: seed' "$work/err" || true
}

echo "$points points, $clusters clusters, address space at most $limit_kb KB"
# The dialogue first, so that the runs can take the seed of the second it
# started in: the cost of the largest runs depends on the seed.
printf '%s %s x' "$points" "$clusters" >"$work/replies"
seed=$(date +%s)
measure "dialogue" sh -c "exec '$dialogue' <'$work/replies'"
echo "the dialogue's seed: $seed or the second after"
measure "gridmedoids-run" "$run" -n "$points" -k "$clusters" --seed "$seed"
measure "gridmedoids-run --passes" "$run" -n "$points" -k "$clusters" --seed "$seed" \
    --passes "$work/passes.jsonl"
echo "passes recorded: $(($(wc -l <"$work/passes.jsonl") - 1))"
