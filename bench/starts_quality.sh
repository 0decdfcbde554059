#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# How good the starts are, beside the peers, on the same files: points in
# ten gaussian blobs (20,000 at k = 100 and 1000; 100,000 at k = 1000),
# each method's clusters scored alike by the total distance to their exact
# medoids (lower is better), with its time. gridmedoids-run with the random deal, with the
# spread start and with --start spread --restarts 5; R's pam(variant =
# "faster") where Rscript and the cluster package are installed; the
# partition of scikit-learn's KMeans (n_init 10 at k = 100, 3 at k = 1000)
# where /usr/bin/python3 has sklearn. Then the sweep's cost: --clusters
# 2..20 on 100,000 distinct points against the single run at k = 20, with
# either start. One run each, on the core given; a shared machine makes the
# times rough.
#
# usage: bench/starts_quality.sh [BUILD_DIR] [CORE]
set -euo pipefail
build=${1:-build/bench}
core=${2:-2}
run=$build/run/gridmedoids-run
python=/usr/bin/python3
[ -x "$run" ] || { echo "missing $run: build the bench preset first" >&2; exit 2; }
"$python" -c 'import numpy' 2>/dev/null || { echo "needs numpy: apt-get install python3-numpy" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pin() { taskset -c "$core" "$@"; }
# seconds OUTPUT COMMAND...: runs COMMAND with its standard output to
# OUTPUT, and prints how long it took.
seconds() {
    local output=$1 start=$EPOCHREALTIME
    shift
    "$@" >"$output"
    awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.2f", e - s }'
}

"$python" - "$work" <<'PY'
import sys
import numpy as np
work = sys.argv[1]
def blobs(n, seed, name):
    rng = np.random.default_rng(seed)
    centres = rng.uniform(0, 1_000_000, size=(10, 2))
    which = rng.integers(0, 10, size=n)
    points = np.rint(centres[which] + rng.normal(0, 30_000, size=(n, 2))).astype(np.int64)
    np.savetxt(f"{work}/{name}", points, fmt="%d")
blobs(20_000, 1, "blobs20k")
blobs(100_000, 2, "blobs100k")
rng = np.random.default_rng(3)
points = np.unique(rng.integers(0, 1_000_000, size=(120_000, 2)), axis=0)
rng.shuffle(points)
np.savetxt(f"{work}/distinct100k", points[:100_000], fmt="%d")
PY

# score FILE: the clusters in FILE, one "<cluster> <x> <y>" a line (the
# report's colon or none), scored by the total distance to their medoids.
score() {
    "$python" - "$1" <<'PY'
import sys
import numpy as np
labels, xs, ys = [], [], []
for line in open(sys.argv[1]):
    parts = line.replace(":", " ").split()
    labels.append(int(parts[0])); xs.append(float(parts[1])); ys.append(float(parts[2]))
labels = np.array(labels); points = np.column_stack([xs, ys])
total = 0.0
for label in np.unique(labels):
    members = points[labels == label]
    best = np.inf
    for start in range(0, len(members), 512):
        block = members[start:start + 512]
        sums = np.sqrt(((block[:, None, :] - members[None, :, :]) ** 2).sum(axis=2)).sum(axis=1)
        best = min(best, sums.min())
    total += best
print(f"{total:.6g}")
PY
}

printf '%-12s %-6s %-34s %14s %9s %8s\n' file k method "total distance" "x default" seconds
compare() {
    local file=$1 k=$2 n_init=$3
    local default_total=
    row() {
        local total
        total=$(score "$work/clusters")
        [ -n "$default_total" ] || default_total=$total
        printf '%-12s %-6s %-34s %14s %9.3f %8s\n' "$file" "$k" "$1" "$total" \
            "$(awk -v t="$total" -v d="$default_total" 'BEGIN { print t / d }')" "$2"
    }
    local s
    s=$(seconds "$work/clusters" pin "$run" --input "$work/$file" -k "$k" --seed 1 --quiet)
    row "gridmedoids-run (random)" "$s"
    s=$(seconds "$work/clusters" pin "$run" --input "$work/$file" -k "$k" --seed 1 --quiet --start spread)
    row "gridmedoids-run --start spread" "$s"
    s=$(seconds "$work/clusters" pin "$run" --input "$work/$file" -k "$k" --seed 1 --quiet --start spread \
        --restarts 5)
    row "  --start spread --restarts 5" "$s"
    if [ "$k" -le 100 ] && command -v Rscript >/dev/null &&
        Rscript -e 'library(cluster)' >/dev/null 2>&1; then
        s=$(seconds /dev/null pin Rscript --vanilla -e '
            args <- commandArgs(trailingOnly = TRUE)
            # variant "faster" starts from random medoids
            set.seed(1)
            points <- as.matrix(read.table(args[1]))
            fit <- cluster::pam(points, as.integer(args[2]), variant = "faster", cluster.only = TRUE)
            write.table(cbind(fit, points), args[3], row.names = FALSE, col.names = FALSE)' \
            "$work/$file" "$k" "$work/clusters")
        row "R pam(variant = \"faster\")" "$s"
    fi
    if "$python" -c 'import sklearn' 2>/dev/null; then
        s=$(seconds /dev/null pin "$python" - "$work/$file" "$k" "$n_init" "$work/clusters" <<'PY'
import sys
import numpy as np
from sklearn.cluster import KMeans
points = np.loadtxt(sys.argv[1])
labels = KMeans(n_clusters=int(sys.argv[2]), n_init=int(sys.argv[3]), random_state=1).fit_predict(points)
np.savetxt(sys.argv[4], np.column_stack([labels, points]), fmt="%d")
PY
        )
        row "scikit-learn KMeans, by medoids" "$s"
    fi
}
compare blobs20k 100 10
compare blobs20k 1000 3
compare blobs100k 1000 3

echo
printf '%-34s %12s %12s %8s\n' "start" "k = 20 (s)" "2..20 (s)" ratio
for start in random spread; do
    single=$(seconds /dev/null pin "$run" --input "$work/distinct100k" -k 20 --seed 1 --quiet \
        --start "$start")
    sweep=$(seconds /dev/null pin "$run" --input "$work/distinct100k" -k 2..20 --seed 1 --quiet \
        --start "$start")
    printf '%-34s %12s %12s %8.1f\n' "--start $start" "$single" "$sweep" \
        "$(awk -v a="$sweep" -v b="$single" 'BEGIN { print a / b }')"
done
