#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A person's own points as they see them: three blobs off the grid,
# clustered by gridmedoids-run, drawn by gridmedoids-map as an SVG and as a
# page, each rendered by headless Chromium. Read off the picture's own axes
# (its tick labels), each medoid shows as a black disc where the summary
# puts it, and points of a blob show in their cluster's colour where the
# data puts them; an empty spot stays white. Then a report past the density
# view's bound: every cell drawn holds points, in the colour of the cluster
# holding most of them as counted here, and the fullest cells render in
# that colour. Skipped where Chromium is missing.
#
# usage: tests/e2e/own_points_test.sh MAP RUN
set -u
map=$1
run=$2
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
here=$(dirname "$0")
. "$here/chromium.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# A picture's own axes, read off its tick labels: value to pixel on each.
cat >"$work/ticks.py" <<'PYTHON'
import re
def axes(svg):
    def axis(name, attribute):
        group = re.search(r"<g class='%s'[^>]*>(.*?)</g>" % name, svg, re.S).group(1)
        ticks = [(int(v), float(p)) for p, v in
                 re.findall(r"<text [^>]*%s='([-0-9.]+)'[^>]*>(-?\d+)<" % attribute, group)]
        (v0, p0), (v1, p1) = ticks[0], ticks[-1]
        return lambda v: p0 + (v - v0) * (p1 - p0) / (v1 - v0)
    return axis("x-ticks", "x"), axis("y-ticks", "y")
PYTHON
export PYTHONPATH=$work

python3 - "$work/blobs.txt" <<'PYTHON'
import random, sys
r = random.Random(5)
with open(sys.argv[1], "w") as out:
    for cx, cy in [(10, 10), (60, 15), (35, 60)]:
        for _ in range(1500):
            out.write("%d %d\n" % (round(r.gauss(cx, 5)), round(r.gauss(cy, 5))))
PYTHON
$emulator "$run" --quiet --input "$work/blobs.txt" -k 3 --seed 5 >"$work/blobs.rep" ||
    { echo "FAIL: gridmedoids-run"; exit 1; }
$emulator "$map" --svg "$work/blobs.svg" --html "$work/blobs.html" "$work/blobs.rep" >/dev/null &&
    $emulator "$map" --json "$work/blobs.rep" >"$work/blobs.json" || { echo "FAIL: gridmedoids-map"; exit 1; }
xmllint --noout "$work/blobs.svg" || fail "xmllint rejects the picture"

# The spots to look at, in the map's own units, with the colour expected:
# each medoid left of its number, points of a blob well away from the
# medoids whose neighbours are all of their cluster, and an empty spot.
# The units come from the tick labels: value to pixel on each axis.
spots() {  # SVG MAP_X MAP_Y
    python3 - "$1" "$2" "$3" "$work/blobs.rep" "$work/blobs.json" <<'PYTHON'
import json, sys
from ticks import axes
svg = open(sys.argv[1]).read()
dx, dy = float(sys.argv[2]), float(sys.argv[3])
fx, fy = axes(svg)
at = lambda x, y: (fx(x), fy(y) - 4)  # the y labels stand 4 below their tick
palette = ["#e69f00", "#56b4e9", "#009e73", "#f0e442", "#0072b2", "#d55e00", "#cc79a7", "#000000"]
clusters = {}
for line in open(sys.argv[4]):
    cluster, _, x, y = line.split()
    clusters.setdefault((int(x), int(y)), set()).add(int(cluster))
medoids = [(c["medoid"]["x"], c["medoid"]["y"]) for c in json.load(open(sys.argv[5]))["clusters"]]
for x, y in medoids:
    px, py = at(x, y)
    print("%d,%d #000000 medoid" % (round(px - 5.5 + dx), round(py + dy)))
chosen = 0
for (x, y), owners in sorted(clusters.items()):
    px, py = at(x, y)
    near = [clusters.get((x + i, y + j)) for i in (-1, 0, 1) for j in (-1, 0, 1)]
    if len(owners) == 1 and all(n is None or n == owners for n in near) and \
            all(abs(px - mx) > 20 or abs(py - my) > 20 for mx, my in map(lambda m: at(*m), medoids)) \
            and (x + y) % 7 == 0 and chosen < 40:
        chosen += 1
        print("%d,%d %s point" % (round(px + dx), round(py + dy), palette[min(owners) % 8]))
xs = [x for x, _ in clusters]
px, py = at(min(xs) + 2, max(y for _, y in clusters) - 2)  # the plane's top left corner
print("%d,%d #ffffff empty" % (round(px + dx), round(py + dy)))
PYTHON
}

# check PNG SPOTS_FILE LABEL: every spot shows its colour.
check() {
    local spots=() expected=() what=() spot colour kind
    while read -r spot colour kind; do spots+=("$spot"); expected+=("$colour"); what+=("$kind"); done <"$2"
    [ "${#spots[@]}" -gt 10 ] || fail "$3: too few spots to look at"
    mapfile -t seen < <(python3 "$here/png_pixels.py" "$1" "${spots[@]}")
    for i in "${!spots[@]}"; do
        [ "${seen[$i]:-}" = "${expected[$i]}" ] ||
            fail "$3: the ${what[$i]} at ${spots[$i]} shows ${seen[$i]:-nothing}, not ${expected[$i]}"
    done
}

# An SVG's map is an <svg> inside it, at (x, y).
map_offset() { sed -n "s/^<svg x='\([0-9.]*\)' y='\([0-9.]*\)'.*/\1 \2/p" "$1" | head -n 1; }
# shot_and_check SVG SPOTS LABEL: Chromium draws the SVG at its own size,
# and every spot shows its colour.
shot_and_check() {
    local width height
    read -r width height < <(sed -n "s/^<svg xmlns[^>]* width='\([0-9.]*\)' height='\([0-9.]*\)'.*/\1 \2/p" "$1")
    browse --window-size="${width%.*},${height%.*}" --screenshot="${1%.svg}.png" "file://$1" >/dev/null 2>&1
    [ -s "${1%.svg}.png" ] && check "${1%.svg}.png" "$2" "$3" || fail "$3: Chromium drew nothing"
}

read -r map_x map_y < <(map_offset "$work/blobs.svg")
spots "$work/blobs.svg" "$map_x" "$map_y" >"$work/svg.spots"
shot_and_check "$work/blobs.svg" "$work/svg.spots" "the SVG"

# The page, where the map is #map: the page says where it lies.
sed 's|</body>|<script>\
var box = document.getElementById("map").getBoundingClientRect();\
document.body.setAttribute("data-map-box", [box.left, box.top, box.width].join(","));\
</script></body>|' "$work/blobs.html" >"$work/page.html"
browse --window-size=1000,1200 --dump-dom "file://$work/page.html" >"$work/dom" 2>/dev/null
IFS=, read -r left top box_width < <(sed -n 's/.*data-map-box="\([-0-9.,]*\)".*/\1/p' "$work/dom")
if [ -n "${left:-}" ] && [ "${box_width%.*}" = 900 ]; then
    spots "$work/blobs.html" "$left" "$top" >"$work/page.spots"
    browse --window-size=1000,1200 --screenshot="$work/page.png" "file://$work/page.html" >/dev/null 2>&1
    [ -s "$work/page.png" ] && check "$work/page.png" "$work/page.spots" "the page" || fail "Chromium drew no page"
else
    fail "the page's map is not 900 pixels wide where it is: ${left:-?},${top:-?},${box_width:-?}"
fi
grep -q "<li>a dot at each position holding points" "$work/blobs.html" || fail "the page does not say what the dots are"

# The density view: 3 clusters in bands across 180 by 120 positions, a
# fourth spread over them about as thickly, so that each cell of a few
# positions may go either way.
python3 - >"$work/dense.rep" <<'PYTHON'
import random
r = random.Random(3)
for x in range(180):
    for y in range(120):
        if r.random() < 0.6:
            print("%d : %d %d" % (x // 60, x, y))
        if r.random() < 0.5:
            print("3 : %d %d" % (x, y))
PYTHON
$emulator "$map" --svg "$work/dense.svg" "$work/dense.rep" >/dev/null || { echo "FAIL: gridmedoids-map, dense"; exit 1; }
read -r map_x map_y < <(map_offset "$work/dense.svg")
python3 - "$work/dense.svg" "$work/dense.rep" "$map_x" "$map_y" >"$work/dense.spots" <<'PYTHON' || fail "the density view's cells"
import math, re, sys
from ticks import axes
svg = open(sys.argv[1]).read()
dx, dy = float(sys.argv[3]), float(sys.argv[4])
fx, fy = axes(svg)
cells_svg = re.search(r"<g class='cells'>(.*?)</g>", svg, re.S)
if not cells_svg:
    sys.exit("FAIL: no density view past 4000 positions")
# The cells: one path for each colour and shade, a rectangle for each run
# of cells along a row.
import bisect
runs = []
for fill, opacity, d in re.findall(r"<path fill='(#[0-9a-f]{6})' fill-opacity='([0-9.]+)' d='([^']*)'", cells_svg.group(1)):
    for x, y, w, side in re.findall(r"M([-0-9.]+) ([-0-9.]+)h([0-9.]+)v([0-9.]+)h-[0-9.]+z", d):
        runs.append((float(y), float(x), float(w), float(side), fill, float(opacity)))
if not runs:
    sys.exit("FAIL: the density view draws no cell")
size = runs[0][3]
rows = {}
for run in runs:
    rows.setdefault(run[0], []).append(run)
row_tops = sorted(rows)
# A cell by its column and row, counted from the first drawn.
first_left, first_top = min(run[1] for run in runs), row_tops[0]
def cell_of(left, top):
    return (round((left - first_left) / size), round((top - first_top) / size))
for top in row_tops:
    rows[top].sort(key=lambda run: run[1])
# Each point to the cell drawn round its pixel, read off the ticks; a
# point within a rounding of the printed pixels of a cell's edge may belong
# to either side, and its cells are left out.
counted, uncertain, failures = {}, {}, 0
for line in open(sys.argv[2]):
    cluster, _, x, y = line.split()
    px, py = fx(int(x)), fy(int(y)) - 4
    r = bisect.bisect_right(row_tops, py + 0.2) - 1
    found = None
    for top in row_tops[max(r - 1, 0):r + 1]:
        for run in rows[top]:
            if run[1] - 0.2 <= px <= run[1] + run[2] + 0.2 and top - 0.2 <= py <= top + size + 0.2:
                found = run
    if found is None:
        print("FAIL: no cell drawn round the point (%s, %s) at %.1f,%.1f" % (x, y, px, py), file=sys.stderr)
        failures += 1
        continue
    top, left, width, _, _, _ = found
    cells = round(width / size)
    k = min(cells - 1, max(0, math.floor((px - left) / (width / cells))))
    key = cell_of(left + k * width / cells, top)
    edges = (px - (left + k * width / cells), left + (k + 1) * width / cells - px, py - top, top + size - py)
    # Near an edge, the point may be the cell's or its neighbour's there.
    across = [0] + [i for edge, i in zip(edges[:2], (-1, 1)) if edge < 0.2]
    up = [0] + [j for edge, j in zip(edges[2:], (-1, 1)) if edge < 0.2]
    near = [(key[0] + i, key[1] + j) for i in across for j in up if (i, j) != (0, 0)]
    for cell in [key] + near:
        table = uncertain if near else counted
        table.setdefault(cell, {}).setdefault(int(cluster), 0)
        table[cell][int(cluster)] += 1
palette = ["#e69f00", "#56b4e9", "#009e73", "#f0e442", "#0072b2", "#d55e00", "#cc79a7", "#000000"]
# The medoids' discs lie on top of the cells.
medoids = [(float(x), float(y)) for x, y in re.findall(
    r"<circle cx='([-0-9.]+)' cy='([-0-9.]+)'", re.search(r"<g class='medoids'.*?</g>", svg, re.S).group(0))]
for top, left, width, _, fill, opacity in runs:
    cells = round(width / size)
    for k in range(cells):
        key = cell_of(left + k * width / cells, top)
        sure, maybe = counted.get(key, {}), uncertain.get(key, {})
        if not sure and not maybe:
            print("FAIL: the cell at %s holds no point" % (key,), file=sys.stderr); failures += 1
            continue
        # The colour's cluster must lead, the lowest number on ties, for
        # some side the points near the edges may take.
        clusters = set(sure) | set(maybe)
        drawn = [c for c in clusters if palette[c % 8] == fill]
        if not any(all(sure.get(c, 0) + maybe.get(c, 0) > sure.get(o, 0) or
                       (sure.get(c, 0) + maybe.get(c, 0) == sure.get(o, 0) and c < o)
                       for o in clusters if o != c) for c in drawn):
            print("FAIL: the cell at %s is %s, which no count of %s, %s near its edges, gives" % (key, fill, sure, maybe), file=sys.stderr)
            failures += 1
        elif opacity == 1.0 and \
                all(abs(left + k * size - mx) > 20 or abs(top - my) > 20 for mx, my in medoids):
            print("%d,%d %s cell" % (round(left + (k + 0.5) * width / cells + dx), round(top + size / 2 + dy), fill))
sys.exit(1 if failures else 0)
PYTHON
shot_and_check "$work/dense.svg" "$work/dense.spots" "the density view"

[ "$failures" -eq 0 ] || exit 1
echo "own points: medoids, blobs and density cells where the data puts them"
