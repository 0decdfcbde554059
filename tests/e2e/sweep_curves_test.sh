#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Choosing k as a person does: gridmedoids-run sweeps k over points in six
# far-apart groups, gridmedoids-map draws the curves, and headless Chromium
# shows them: the mark of the widest silhouette stands at k = 6, in its
# colour, between the two panels; the page holds the same picture in its
# section. Skipped where Chromium is missing.
set -u
run=$1
map=$2
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
here=$(dirname "$0")
. "$here/chromium.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Six groups of 7 by 7 points, 1000 apart: six clusters is plainly best.
for g in 0 1 2 3 4 5; do
    for i in 0 1 2 3 4 5 6; do
        for j in 0 1 2 3 4 5 6; do echo "$((g * 1000 + i)) $((g % 2 * 1000 + j))"; done
    done
done >"$work/points"
$emulator "$run" --input "$work/points" -k 2..10 --start spread --restarts 3 --seed 5 --quiet \
    --sweep "$work/sweep.jsonl" >"$work/table" || { echo "FAIL: gridmedoids-run"; exit 1; }
$emulator "$map" --sweep "$work/sweep.jsonl" --svg "$work/sweep.svg" --html "$work/sweep.html" \
    >"$work/text" || { echo "FAIL: gridmedoids-map"; exit 1; }
xmllint --noout "$work/sweep.svg" || { echo "FAIL: xmllint rejects the picture"; exit 1; }
grep -q '^Total distance and silhouette across k (the widest silhouette at k = 6)$' "$work/text" ||
    { echo "FAIL: the text names no widest silhouette at k = 6"; cat "$work/text"; exit 1; }

# The mark's place, as the picture gives it, sampled in the gap between
# the panels (where only the mark is drawn) and just beside it.
mark=$(sed -n "s/.*<line id=.widest. data-k=.\([0-9]*\). x1=.\([0-9]*\)[.0-9]*. y1=.\([0-9]*\).*/\1 \2 \3/p" "$work/sweep.svg")
read -r k x top <<<"$mark"
[ "${k:-}" = 6 ] || { echo "FAIL: the mark stands at k = ${k:-nothing}, not 6"; exit 1; }
gap=$((top + 180 + 20))
browse --window-size=640,512 --screenshot="$work/sweep.png" "file://$work/sweep.svg" >"$work/chromium.log" 2>&1
[ -s "$work/sweep.png" ] || { echo "FAIL: Chromium wrote no picture"; cat "$work/chromium.log"; exit 1; }
mapfile -t seen < <(python3 "$here/png_pixels.py" "$work/sweep.png" "$x,$gap" "$((x + 8)),$gap")
[ "${seen[0]:-}" = "#d55e00" ] || { echo "FAIL: at $x,$gap the picture shows ${seen[0]:-nothing}, not the mark"; exit 1; }
[ "${seen[1]:-}" = "#ffffff" ] || { echo "FAIL: beside the mark the picture shows ${seen[1]:-nothing}"; exit 1; }

# The page: its section holds the picture with the same mark.
browse --dump-dom "file://$work/sweep.html" >"$work/dom" 2>/dev/null
grep -q '<section id="sweep">' "$work/dom" || { echo "FAIL: the page has no sweep section"; exit 1; }
grep -q '<line id="widest" data-k="6"' "$work/dom" || { echo "FAIL: the page's picture has no mark at 6"; exit 1; }
grep -q '<polyline id="total"' "$work/dom" && grep -q '<polyline id="silhouette"' "$work/dom" ||
    { echo "FAIL: the page lacks a curve"; exit 1; }
# Beside a report, the report's page gains the section after its figures.
$emulator "$run" --input "$work/points" -k 6 --start spread --seed 5 --quiet >"$work/report" ||
    { echo "FAIL: gridmedoids-run -k 6"; exit 1; }
$emulator "$map" --sweep "$work/sweep.jsonl" --html "$work/both.html" "$work/report" >/dev/null ||
    { echo "FAIL: gridmedoids-map with a report"; exit 1; }
browse --dump-dom "file://$work/both.html" >"$work/dom" 2>/dev/null
grep -q 'total distance to the medoids' "$work/dom" && grep -q '<line id="widest" data-k="6"' "$work/dom" ||
    { echo "FAIL: the report's page lacks its figures or the sweep's section"; exit 1; }
echo "the curves render with the widest silhouette marked at k = 6"
