#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The whole suite for the other targets, each built and tested on its share
# of the processors this process may use (one target at a time below twelve
# processors, one for every six above): clang beside g++ on this
# machine, i386, and arm64 and s390x under qemu-user; and g++ at -O3, which
# warns where -O2 does not (-Wrestrict), built with warnings as errors and
# not tested again (dev-release: the release build's flags, with the tests,
# whose fault injector CI preloads into its programs, and the benchmarks).
# Then the program's reports for a few fixed clocks, and the viewer's JSON
# and summary of them, gridmedoids-run's reports and passes for a few fixed
# seeds, on drawn points and on own ones, and the viewer's text of those
# passes, must be the same bytes on every target and at -O3 as from the
# amd64 g++ build in build/dev (built and tested before this runs). Prints the seconds each
# target took to configure, build and pass its suite. Needs the cross
# compilers, qemu-user-static, googletest and clang.
#
# usage: tools/check-targets.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
presets=(dev-clang dev-i386 dev-arm64 dev-s390x)
logs=build/targets
mkdir -p "$logs"
# A target's build ends in a few long links and its suite in a few long
# tests, under emulation most of all, which leave most of a large machine
# idle: there, targets share it, the slowest started first.
lanes=$((jobs / 6))
[ "$lanes" -ge 1 ] || lanes=1
share=$((jobs / lanes))

echo "== ${presets[*]} and dev-release, $lanes at a time on $share processors each; logs in $logs"
# No debug information in these builds: the code is the same without it,
# no one steps through them here, and it is a third of their compile time
# (dev-release's build type has none anyway).
no_debug_information=(-DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG")
# target PRESET: configure and build PRESET, and pass its suite unless it is
# dev-release; its log in $logs, its time and outcome printed.
target() {
    local start=$SECONDS outcome
    if { cmake --preset "$1" "${no_debug_information[@]}" && cmake --build --preset "$1" -j "$share" &&
             { [ "$1" = dev-release ] || ctest --preset "$1" -j "$share"; }; } >"$logs/$1.log" 2>&1; then
        outcome=$(grep 'tests passed' "$logs/$1.log" || echo 'built, warnings as errors')
        printf '%-11s %5d s  %s\n' "$1" $((SECONDS - start)) "$outcome"
    else
        echo "$1 FAILED after $((SECONDS - start)) s:"
        tail -n 40 "$logs/$1.log"
        return 1
    fi
}
failed=0 running=0
for preset in dev-s390x dev-arm64 dev-i386 dev-clang dev-release; do
    if [ "$running" -ge "$lanes" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    target "$preset" &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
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
# Every target's outputs side by side, as many at once as there are
# processors; then each compared with amd64 g++'s.
running=0
for preset in dev "${presets[@]}" dev-release; do
    if [ "$running" -ge "$jobs" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
    emulator=$(sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "build/$preset/CMakeCache.txt")
    # shellcheck disable=SC2086 # the emulator is words
    outputs "$work/$preset" "build/$preset" ${emulator//;/ } >"$logs/$preset.outputs.log" 2>&1 &
    running=$((running + 1))
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
if [ "$failed" -ne 0 ]; then
    echo "a target's outputs could not all be made:"
    tail -n 20 "$logs"/*.outputs.log
    exit 1
fi
for preset in "${presets[@]}" dev-release; do
    if diff -r "$work/dev" "$work/$preset" >"$work/diff"; then
        echo "$preset: $(ls "$work/$preset" | wc -l) outputs, the same bytes"
    else
        echo "$preset: differs from amd64 g++"
        head -n 40 "$work/diff"
        failed=1
    fi
done
[ "$failed" -eq 0 ]
