#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times R's clara (the sampling k-medoids method of the cluster package, at
# its default settings) on uniform points of the 20 by 5 grid, beside the
# whole program on as many points. clara is timed on its own clustering
# alone; the program whole, from its start to its report written to a file.
# Prints the fastest of several runs of each and clara's time over the
# program's.
#
# Needs R and its cluster package: apt-get install r-base-core r-cran-cluster
#
# usage: bench/peer_clara.sh [BUILD_DIR] [POINTS] [CLUSTERS]...
set -euo pipefail
build=${1:-build/bench}
points=${2:-1000000}
shift $(($# < 2 ? $# : 2))
[ $# -gt 0 ] || set -- 3 10
program=$build/console/gridmedoids
runs=5
[ -x "$program" ] || { echo "missing $program: build the bench preset first" >&2; exit 2; }
command -v Rscript >/dev/null || { echo "needs Rscript: apt-get install r-base-core r-cran-cluster" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '%-10s %-10s %12s %12s %8s\n' points clusters "clara (s)" "program (s)" ratio
for clusters in "$@"; do
    clara_s=$(Rscript --vanilla -e '
        args <- as.numeric(commandArgs(trailingOnly = TRUE))
        n <- args[1]; k <- args[2]; runs <- args[3]
        set.seed(1)
        points <- cbind(sample(0:19, n, replace = TRUE), sample(0:4, n, replace = TRUE))
        best <- Inf
        for (run in seq_len(runs)) {
            best <- min(best, system.time(cluster::clara(points, k))[["elapsed"]])
        }
        cat(best, "\n")' "$points" "$clusters" "$runs")
    printf '%s %s x' "$points" "$clusters" >"$work/replies"
    TIMEFORMAT=%R
    program_s=$(for _ in $(seq "$runs"); do
        { time "$program" <"$work/replies" >"$work/report"; } 2>&1
    done | sort -n | head -n 1)
    awk -v n="$points" -v k="$clusters" -v c="$clara_s" -v p="$program_s" 'BEGIN {
        printf "%-10d %-10d %12.3f %12.3f %8.1f\n", n, k, c, p, (p > 0 ? c / p : 0)
    }'
done
