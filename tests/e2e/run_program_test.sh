#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gridmedoids-run as a shell user runs it: reproduced from the seed it
# tells, in front of gridmedoids-map and behind another run in a pipe, on
# a file of points, and failing as it should.
set -u -o pipefail
run_program=$1
map=$2
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
run() { $emulator "$run_program" "$@"; }
map() { $emulator "$map" "$@"; }

# The seed told on standard error gives the same report again.
run -n 3000 -k 4 >"$work/first" 2>"$work/err" || fail "a clock-seeded run ended with $?"
seed=$(sed -n 's/^gridmedoids-run: seed \([0-9]*\)$/\1/p' "$work/err")
[ -n "$seed" ] || fail "no seed told: $(cat "$work/err")"
run -n 3000 -k 4 --seed "$seed" --quiet >"$work/again" 2>"$work/err" || fail "the rerun ended with $?"
cmp -s "$work/first" "$work/again" || fail "seed $seed did not give the same report"
[ -s "$work/err" ] && fail "--quiet wrote: $(cat "$work/err")"
[ "$(wc -l <"$work/first")" -eq 3000 ] || fail "not one line per point"
grep -v -q -E '^[0-3] : ([0-9]|1[0-9]) [0-4]$' "$work/first" && fail "a line not of the report"

# Its report is the dialogue's form: gridmedoids-map reads it from the pipe.
run -n 2000 -k 6 --seed 1 --quiet | map >"$work/summary" 2>"$work/err" || fail "the pipe into the map ended with $?"
grep -q '^2000 points in [0-9]* clusters*$' "$work/summary" || fail "no summary: $(head -3 "$work/summary")"
[ -s "$work/err" ] && fail "standard error of the map: $(cat "$work/err")"

# A report clustered again with another k, behind a run and in front of the map.
run -n 500 -k 2 --seed 9 --quiet | run --input - -k 5 --seed 9 --quiet --passes "$work/passes.jsonl" |
    map --json >"$work/json" || fail "run | run | map ended with $?"
grep -q '"points": 500,' "$work/json" || fail "the map did not see 500 points: $(head -c 200 "$work/json")"
python3 - "$work/passes.jsonl" <<'PY' || fail "the passes record"
import json, sys
lines = [json.loads(line) for line in open(sys.argv[1])]
assert lines[0]["pass"] == 0 and lines[0]["seed"] == 9 and lines[0]["points"] == 500, lines[0]
assert lines[0]["clusters"] == 5
assert [line["pass"] for line in lines] == list(range(len(lines)))
assert lines[-1]["moved"] == 0 and all(line["moved"] > 0 for line in lines[1:-1])
assert sum(n for _, n in lines[-1]["sizes"]) == 500
assert all(set(line) == {"pass", "centres", "moved", "sizes", "total_distance"} for line in lines[1:])
PY

# The map steps through the record that the run wrote beside its report.
run -n 3000 -k 10 --seed 5 --quiet --passes "$work/drawn.jsonl" >"$work/drawn" || fail "a recorded run ended with $?"
map --passes "$work/drawn.jsonl" "$work/drawn" >"$work/stepped" 2>"$work/err" || fail "the map of the passes ended with $?: $(cat "$work/err")"
grep -q '^passes of 3000 points in 10 clusters, seed 5$' "$work/stepped" || fail "no passes shown: $(head -3 "$work/stepped")"

# The README's worked example of the passes is what the two programs print,
# up to where it leaves off.
readme=$(dirname "$0")/../../README.md
awk '/^### The passes/ { found = 1 } found && /^```text$/ { inside = 1; next }
     inside && /^```$/ { exit } inside' "$readme" >"$work/readme-passes"
run -n 2000 -k 3 --seed 1 --quiet --passes "$work/readme.jsonl" >"$work/readme-report" &&
    map --passes "$work/readme.jsonl" "$work/readme-report" >"$work/readme-shown" ||
    fail "the README's passes example ended with $?"
[ -s "$work/readme-passes" ] &&
    head -n "$(wc -l <"$work/readme-passes")" "$work/readme-shown" | cmp -s - "$work/readme-passes" ||
    fail "the README's passes example is not what the programs print: $(diff "$work/readme-passes" "$work/readme-shown" | head -5)"

# Own points far off the grid, from a file.
printf '%s\n' '-2147483648 2147483647' '  2147483647 -2147483648' '0 0' '0 0' '1000000 -1000000' >"$work/points"
run --input "$work/points" -k 2 --seed 3 --quiet >"$work/own" || fail "own points ended with $?"
[ "$(wc -l <"$work/own")" -eq 5 ] || fail "own points: $(cat "$work/own")"
grep -q ' : -2147483648 2147483647$' "$work/own" || fail "a far-off point lost: $(cat "$work/own")"

# The README's table of trees, clustered and joined back, as it shows it.
if [ -n "${3-}" ]; then
    python3 - "$3" "$work/readme.sh" "$work/readme.expected" <<'PY' || fail "the README's example of a table"
import re, sys
text = open(sys.argv[1]).read()
part = text[text.index("### Your own data"):]
commands = re.search(r"```sh\n(.*?--labels.*?)```", part, re.S).group(1)
shown = re.search(r"```text\n(.*?)```", part, re.S).group(1)
open(sys.argv[2], "w").write(commands)
open(sys.argv[3], "w").write(shown)
PY
    mkdir -p "$work/readme/build/release/run"
    printf '#!/bin/sh\nexec %s "%s" "$@"\n' "$emulator" "$(realpath "$run_program")" >"$work/readme/build/release/run/gridmedoids-run"
    chmod +x "$work/readme/build/release/run/gridmedoids-run"
    (cd "$work/readme" && bash -e ../readme.sh) >"$work/readme.got" 2>&1 || fail "the README's commands ended with $?"
    cmp -s "$work/readme.got" "$work/readme.expected" ||
        fail "the README's example differs: $(diff "$work/readme.expected" "$work/readme.got")"
fi

# A table with a header, decimals and CRLF, its labels joined back.
printf 'id,x,y\r\n1,0.5,1\r\n2,"0.75",1\r\n3,10,4.25\r\n' >"$work/table.csv"
run --input "$work/table.csv" -k 2 --seed 4 --quiet --labels "$work/labels.csv" >"$work/table.out" ||
    fail "a table ended with $?"
[ "$(tr -d '\r' <"$work/labels.csv" | cut -d, -f1-3)" = "$(tr -d '\r' <"$work/table.csv")" ] ||
    fail "the labels are not the rows as they were: $(cat -A "$work/labels.csv")"
map <"$work/table.out" >"$work/table.map" 2>&1 || fail "the map of a decimal report: $(cat "$work/table.map")"
grep -q '^3 points in ' "$work/table.map" || fail "the map of a decimal report: $(head -3 "$work/table.map")"

# Failures: bad input, a full disk, a bad option.
printf '1 2\nthree 4\n' | run --input - -k 2 --quiet >"$work/out" 2>"$work/err"
[ $? -eq 1 ] && [ ! -s "$work/out" ] &&
    grep -q '^gridmedoids-run: (standard input):2: expected "<x> <y>" or "<cluster> : <x> <y>", found "three 4"$' "$work/err" ||
    fail "bad input: $(cat "$work/err")"
run -n 100 -k 2 --quiet >/dev/full 2>"$work/err"
[ $? -eq 1 ] && grep -q '^gridmedoids-run: could not write to standard output$' "$work/err" ||
    fail "a full disk: $(cat "$work/err")"
run -n 100 -k 2 --quiet --passes /dev/full/passes >"$work/out" 2>"$work/err"
[ $? -eq 1 ] && [ ! -s "$work/out" ] && grep -q '^gridmedoids-run: could not write /dev/full/passes: ' "$work/err" ||
    fail "an unwritable record: $(cat "$work/err")"
run --bogus >"$work/out" 2>"$work/err"
[ $? -eq 2 ] && [ "$(wc -l <"$work/err")" -eq 2 ] && [ ! -s "$work/out" ] || fail "a bad option: $(cat "$work/err")"

[ "$failures" -eq 0 ] || exit 1
echo "all gridmedoids-run checks passed"
