#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gridmedoids-map as a shell user runs it: behind the program in a pipe, on
# a file, with the passes of a run, and failing as it should on a full
# disk and a bad option.
#
# usage: tests/e2e/map_program_test.sh PROGRAM MAP MAKE_PASSES
set -u
program=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
map=$2
make_passes=$3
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
# The passes: the report through a pipe and the record from a file, then
# the other way round.
$emulator "$make_passes" 300 4 2 "$work/passes-report" "$work/passes"
$emulator "$map" --passes "$work/passes" <"$work/passes-report" >"$work/shown" 2>"$work/err" ||
    fail "--passes with the report piped: $(cat "$work/err")"
head -1 "$work/shown" | grep -q '^passes of 300 points in 4 clusters, seed 2$' ||
    fail "--passes: $(head -1 "$work/shown")"
$emulator "$map" --passes - "$work/passes-report" <"$work/passes" | cmp -s - "$work/shown" ||
    fail "--passes - with the record piped differs"
head -c 20 "$work/passes" | $emulator "$map" --passes - "$work/passes-report" >/dev/null 2>"$work/err"
[ $? -eq 1 ] && grep -q '^gridmedoids-map: (standard input):1: expected a JSON object' "$work/err" ||
    fail "--passes with a cut record: $(cat "$work/err")"

# A valid line longer than any the program writes, split by the pipe.
(printf '%0150d' 0; sleep .2; printf '1 : 1 2\n') | $emulator "$map" >"$work/long" 2>"$work/err" ||
    fail "a long line split by a pipe: $(cat "$work/err")"
grep -q '^1 point in 1 cluster$' "$work/long" || fail "a long line split by a pipe: $(head -1 "$work/long")"
printf 'Enter number of poins Enter number of clasters ' | $emulator "$map" >/dev/null 2>"$work/err"
grep -q '^gridmedoids-map: (standard input):1: the input ends within a line: "Enter number of poins Enter number of cl"\.\.\.$' \
    "$work/err" || fail "the prompts alone: $(cat "$work/err")"

$emulator "$map" --bogus >/dev/null 2>"$work/err"
[ $? -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 2 ] || fail "a bad option: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "all gridmedoids-map checks passed"
