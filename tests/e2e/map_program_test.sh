#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gridmedoids-map as a shell user runs it: behind the program in a pipe, on
# a file, and failing as it should on a full disk and a bad option.
set -u
program=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
map=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

printf '2000 6 x' | $emulator "$program" | $emulator "$map" >"$work/piped" 2>"$work/err" || fail "the pipe ended with $?"
grep -q '^2000 points in [0-9]* clusters*$' "$work/piped" || fail "no summary: $(head -3 "$work/piped")"
grep -q '^clusters at each position' "$work/piped" || fail "no map"
[ -s "$work/err" ] && fail "standard error: $(cat "$work/err")"

printf '300 4 x' | $emulator "$program" >"$work/report"
$emulator "$map" --svg "$work/map.svg" "$work/report" >"$work/text" || fail "the file ended with $?"
grep -q '^300 points' "$work/text" || fail "no summary of the file"
grep -q '<svg ' "$work/map.svg" || fail "no picture"
$emulator "$map" --json "$work/report" | grep -q '"points": 300,' || fail "no JSON"

$emulator "$map" "$work/report" >/dev/full 2>"$work/err"
[ $? -eq 1 ] && grep -q '^gridmedoids-map: could not write to standard output$' "$work/err" ||
    fail "a full disk: $(cat "$work/err")"
$emulator "$map" --bogus >/dev/null 2>"$work/err"
[ $? -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 2 ] || fail "a bad option: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "all gridmedoids-map checks passed"
