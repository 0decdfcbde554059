#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Times gridmedoids-map summarising a report of the program, text and SVG,
# beside `wc -l` on the same file, alternating run by run so that both see
# the same machine; prints the medians, the fastest times and their ratio,
# and the map's peak resident memory. Then the passes: a report of POINTS
# points, one cluster at each grid position, with records whose first pass
# has a tenth of CENTRES centres and all of them (a deal of that many
# clusters), drawn with --passes and --svg beside the report alone: the
# cost of the record grows with its size, not with its square.
#
# usage: bench/time_map.sh [BUILD_DIR] [POINTS] [CLUSTERS] [RUNS] [CENTRES]
set -euo pipefail
build=${1:-build/bench}
points=${2:-10000000}
clusters=${3:-10}
runs=${4:-11}
centres=${5:-1000000}
program=$build/console/gridmedoids
map=$build/map/gridmedoids-map
for binary in "$program" "$map"; do
    [ -x "$binary" ] || { echo "missing $binary: build the bench preset first" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$(dirname "$0")/timing.sh"
printf '%s %s x' "$points" "$clusters" | "$program" >"$work/report"
echo "report: $(stat -c %s "$work/report") bytes, $points points in $clusters clusters"

# seconds COMMAND...: the wall time of one run, in seconds.
seconds() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    awk -v ns=$((end - start)) 'BEGIN { printf "%.4f\n", ns / 1e9 }'
}
for _ in $(seq "$runs"); do
    seconds wc -l "$work/report" >>"$work/wc"
    seconds "$map" --svg "$work/map.svg" "$work/report" >>"$work/map"
done
/usr/bin/time -f '%M' -o "$work/kb" "$map" --svg "$work/map.svg" "$work/report" >/dev/null

awk -v w="$(median <"$work/wc")" -v m="$(median <"$work/map")" \
    -v wf="$(fastest <"$work/wc")" -v mf="$(fastest <"$work/map")" \
    -v kb="$(cat "$work/kb")" -v n="$points" -v r="$runs" 'BEGIN {
    printf "%d runs each                      median   fastest\n", r
    printf "wc -l                           %7.3f s %7.3f s\n", w, wf
    printf "gridmedoids-map, text and SVG   %7.3f s %7.3f s\n", m, mf
    printf "ratio                           %7.2f   %7.2f\n", m / w, mf / wf
    printf "peak memory  %.2f bytes per point (%d KB)\n", kb * 1024 / n, kb
}'

# A record of `$1` clusters dealt points / $1 points each, whose centres in
# pass 1 stand at position c mod 100, so that pass 1 leaves cluster p at
# position p with every point there, and pass 2 moves nothing.
record_of() {
    python3 - "$1" "$points" <<'PYTHON'
import sys
k, n = int(sys.argv[1]), int(sys.argv[2])
sizes = ", ".join("[%d, %d]" % (p, n // 100) for p in range(100))
print('{"pass": 0, "seed": 1, "points": %d, "clusters": %d, "sizes": [%s]}'
      % (n, k, ", ".join("[%d, %d]" % (c, n // k) for c in range(k))))
print('{"pass": 1, "centres": [%s], "moved": %d, "sizes": [%s], "total_distance": 0}'
      % (", ".join("[%d, %d, %d]" % (c, c % 100 % 20, c % 100 // 20) for c in range(k)),
         n - n // k * 100, sizes))
print('{"pass": 2, "centres": [%s], "moved": 0, "sizes": [%s], "total_distance": 0}'
      % (", ".join("[%d, %d, %d]" % (p, p % 20, p // 20) for p in range(100)), sizes))
PYTHON
}
awk -v n="$points" 'BEGIN { for (p = 0; p < 100; p++) for (i = 0; i < n / 100; i++) print p " : " p % 20 " " int(p / 20) }' \
    >"$work/grid"
record_of $((centres / 10)) >"$work/tenth"
record_of "$centres" >"$work/whole"
echo "records: $(stat -c %s "$work/tenth") and $(stat -c %s "$work/whole") bytes, $((centres / 10)) and $centres centres in pass 1"
: >"$work/alone"
: >"$work/with_tenth"
: >"$work/with_whole"
for _ in $(seq "$runs"); do
    seconds "$map" --svg "$work/map.svg" "$work/grid" >>"$work/alone"
    seconds "$map" --passes "$work/tenth" --svg "$work/map.svg" "$work/grid" >>"$work/with_tenth"
    seconds "$map" --passes "$work/whole" --svg "$work/map.svg" "$work/grid" >>"$work/with_whole"
done
/usr/bin/time -f '%M' -o "$work/kb" "$map" --passes "$work/whole" --svg "$work/map.svg" "$work/grid" >/dev/null
awk -v a="$(median <"$work/alone")" -v t="$(median <"$work/with_tenth")" \
    -v w="$(median <"$work/with_whole")" -v kb="$(cat "$work/kb")" -v c="$centres" 'BEGIN {
    printf "medians                                    time     beyond the report\n"
    printf "the report alone, text and SVG          %7.3f s\n", a
    printf "with --passes, %8d centres         %7.3f s   %7.3f s\n", c / 10, t, t - a
    printf "with --passes, %8d centres         %7.3f s   %7.3f s (%.1f times the tenth)\n", c, w, w - a, (w - a) / (t - a)
    printf "peak memory with %d centres: %d KB\n", c, kb
}'
