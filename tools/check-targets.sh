#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole suite for the other targets at once: clang beside g++ on this
# machine, i386, and arm64 and s390x under qemu-user; g++ at -O3 built. Then the program's
# reports for a few fixed clocks, and the viewer's JSON and summary of
# them, gridmedoids-run's reports and passes for a few fixed seeds, on
# drawn points and on own ones, and the viewer's text of those passes,
# must be the same bytes on every target as from the amd64 g++ build in
# build/dev (built and tested before this runs). Prints the seconds each
# target took to configure, build and pass its suite.
# Needs the cross compilers, qemu-user-static, googletest and clang.
#
# usage: tools/check-targets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
presets=(dev-clang dev-i386 dev-arm64 dev-s390x)
logs=build/targets
mkdir -p "$logs"
rm -f "$logs"/*.seconds

echo "== ${presets[*]}, side by side; logs in $logs"
for preset in "${presets[@]}"; do
    (
        start=$(date +%s.%N)
        cmake --preset "$preset" && cmake --build --preset "$preset" -j 3 &&
            ctest --preset "$preset" -j 3 || exit 1
        echo "$start $(date +%s.%N)" >"$logs/$preset.seconds"
    ) >"$logs/$preset.log" 2>&1 &
done
# g++ at -O3 warns where -O2 does not (-Wrestrict): built, warnings as
# errors, and not tested again.
(cmake --preset dev -B build/dev-O3 -DCMAKE_BUILD_TYPE=Release &&
    cmake --build build/dev-O3 -j 3) >"$logs/dev-O3.log" 2>&1 ||
    { echo "dev at -O3 FAILED:"; tail -n 40 "$logs/dev-O3.log"; exit 1; } &
failed=0
for _ in "${presets[@]}" O3; do
    wait -n || failed=1
done
for preset in "${presets[@]}"; do
    if [ -f "$logs/$preset.seconds" ]; then
        printf '%-10s %6.0f s  %s\n' "$preset" \
            "$(awk '{ print $2 - $1 }' "$logs/$preset.seconds")" "$(grep 'tests passed' "$logs/$preset.log")"
    else
        echo "$preset FAILED:"
        tail -n 40 "$logs/$preset.log"
    fi
done
[ "$failed" -eq 0 ] || exit 1

echo "== the same bytes as amd64 g++"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Own points off the grid, negative and far apart, some of them twice.
awk 'BEGIN { for (i = 0; i < 400; ++i) { j = i % 300
                 printf "%d %d\n", (j * 7919) % 200003 - 100001, (j % 37) * (j % 37) * 1231 - 800000 } }' \
    >"$work/own-points"
# outputs DIR BUILD [EMULATOR...]: the program's reports, each under a
# fixed clock, and the viewer's JSON and summary of each; gridmedoids-run's
# reports and passes for fixed seeds, and the viewer's text of those
# passes; gridmedoids-run on the own points, from the random deal and the
# spread start, and a sweep of them: all written to DIR.
outputs() {
    local dir=$1 build=$2
    shift 2
    mkdir -p "$dir"
    for clock in 1 1000000007 1766390400; do
        for request in '1 1' '3000 7' '40000 30' '150000 300'; do
            local name=$dir/$clock-${request// /-}
            printf '%s x' "$request" |
                FAULT_CLOCK=$clock LD_PRELOAD="$PWD/$build/tests/libfault-shim.so" \
                    "$@" "$build/console/gridmedoids" >"$name.report"
            "$@" "$build/map/gridmedoids-map" --json "$name.report" >"$name.json"
            "$@" "$build/map/gridmedoids-map" --color=never --svg="$name.svg" "$name.report" >"$name.text"
        done
    done
    for run in '-n 1 -k 1 --seed 0' '-n 2500 -k 12 --seed 7' '-n 60000 -k 40 --seed 4294967295'; do
        local name=$dir/run${run// /}
        # shellcheck disable=SC2086 # the run's options are words
        "$@" "$build/run/gridmedoids-run" $run --quiet --passes "$name.passes" >"$name.report"
        "$@" "$build/map/gridmedoids-map" --color=never --passes "$name.passes" "$name.report" \
            >"$name.passes-text"
    done
    "$@" "$build/run/gridmedoids-run" --input "$work/own-points" -k 9 --seed 11 --quiet \
        --passes "$dir/own.passes" >"$dir/own.report"
    "$@" "$build/run/gridmedoids-run" --input "$work/own-points" -k 30 --start spread --restarts 2 \
        --seed 11 --quiet --passes "$dir/own-spread.passes" >"$dir/own-spread.report"
    "$@" "$build/run/gridmedoids-run" --input "$work/own-points" -k 2..12 --start spread --seed 11 \
        --quiet --sweep "$dir/own.sweep" >"$dir/own.sweep-table"
}
outputs "$work/dev" build/dev
for preset in "${presets[@]}"; do
    emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "build/$preset/CMakeCache.txt")
    outputs "$work/$preset" "build/$preset" ${emulator//;/ }
    if diff -r "$work/dev" "$work/$preset" >"$work/diff"; then
        echo "$preset: $(ls "$work/$preset" | wc -l) outputs, the same bytes"
    else
        echo "$preset: differs from amd64 g++"
        head -n 40 "$work/diff"
        failed=1
    fi
done
[ "$failed" -eq 0 ]
