#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The built commands with every start: gridmedoids-map takes the report and
# the passes record of a spread start and of restarts as it takes the
# random deal's, and a sweep beside a report.
set -u
run=$1
map=$2
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for start in "--start random" "--start spread" "--start spread --restarts 3" "--restarts 2"; do
    # shellcheck disable=SC2086 # the start's words are separate arguments
    $emulator "$run" -n 3000 -k 10 --seed 7 --quiet $start --passes "$work/passes" >"$work/report" ||
        { fail "gridmedoids-run $start"; continue; }
    $emulator "$map" --passes "$work/passes" "$work/report" >"$work/shown" 2>"$work/err" ||
        fail "gridmedoids-map refuses the record of $start: $(cat "$work/err")"
    grep -q '^passes of 3000 points in 10 clusters, seed 7$' "$work/shown" ||
        fail "no passes shown for $start"
done
head -n 1 "$work/passes" | grep -q '"restart": [12], "restart_totals": \[[0-9.e+]*, [0-9.e+]*\]}$' ||
    fail "the record of two starts does not tell them: $(head -n 1 "$work/passes")"

$emulator "$run" -n 3000 -k 2..8 --seed 7 --quiet --start spread --sweep "$work/sweep" >"$work/table" ||
    fail "gridmedoids-run's sweep"
[ "$(wc -l <"$work/table")" -eq 8 ] || fail "the table has not a heading and 7 lines"
$emulator "$map" --sweep "$work/sweep" "$work/report" >"$work/shown" || fail "gridmedoids-map --sweep with a report"
grep -q '^Total distance and silhouette across k (the widest silhouette at k = [2-8])$' "$work/shown" ||
    fail "the sweep is not drawn after the summary"
[ "$failures" -eq 0 ] || exit 1
echo "the map takes every start's record, and the sweep beside the report"
