#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The page of the passes as a person sees it: gridmedoids-map writes it for
# a run recorded with its passes, headless Chromium opens it at "#pass=1"
# and at the last pass, and at every position whose cluster changes between
# them (worked out here from the record's centres) the screenshots show the
# two clusters' colours; the arrow keys, Step, Back, Play and a new
# address go where they should. The page's own script must report no error, the
# page must fetch nothing, and the passes' SVG must pass xmllint. Skipped
# where Chromium is missing.
#
# usage: tests/e2e/page_test.sh MAP MAKE_PASSES
set -u
map=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
make_passes=$2
here=$(dirname "$0")
. "$here/chromium.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }

# 2000 points in 3 clusters: clusters 0 and 2 take every point in pass 1,
# and the border between them moves in pass 2.
$emulator "$make_passes" 2000 3 1 "$work/report" "$work/record"
$emulator "$map" --passes "$work/record" --html "$work/page.html" --svg "$work/passes.svg" "$work/report" \
    >/dev/null || { echo "FAIL: gridmedoids-map"; exit 1; }
xmllint --noout "$work/passes.svg" || fail "xmllint rejects the passes' picture"
grep -Eq "(src|href)=|url\(|@import|fetch\(|XMLHttpRequest" "$work/page.html" &&
    fail "the page refers to something outside it"
last=$(($(wc -l <"$work/record") - 1))

page() { browse --window-size=1000,900 --enable-logging=stderr --v=0 "$@"; }

# The positions whose cluster differs between pass 1 and the last, each
# with the pixel left of its label and the two colours expected there.
python3 - "$work/record" "$work/report" "$last" >"$work/changes" <<'PYTHON'
import json, math, sys
passes = [json.loads(line) for line in open(sys.argv[1])]
counts = {}
for line in open(sys.argv[2]):
    cluster, _, x, y = line.split()
    counts[(int(x), int(y))] = counts.get((int(x), int(y)), 0) + 1
palette = ["#e69f00", "#56b4e9", "#009e73", "#f0e442", "#0072b2", "#d55e00", "#cc79a7", "#000000"]
def cluster_at(p, centres):
    return min(centres, key=lambda c: (math.dist(p, (c[1], c[2])), c[0]))[0]
first, last = passes[1]["centres"], passes[int(sys.argv[3])]["centres"]
most = max(counts.values())
for (x, y), n in sorted(counts.items()):
    a, b = cluster_at((x, y), first), cluster_at((x, y), last)
    if a != b:
        r = max(1.5, 18 * math.sqrt(n / most))
        # In the map's own units: 40 a cell, the grid from (60, 16).
        print(60 + 40 * x + 20 - 0.65 * r, 16 + 40 * (4 - y) + 20, palette[a % 8], palette[b % 8])
PYTHON
[ -s "$work/changes" ] || fail "no position changes cluster between pass 1 and pass $last"

for pass in 1 "$last"; do
    address="file://$work/page.html#pass=$pass"
    page --dump-dom "$address" >"$work/dom" 2>"$work/log"
    grep -q "data-shown=\"$pass\"" "$work/dom" || fail "#pass=$pass: the page shows another pass"
    grep -q 'data-error=' "$work/dom" && fail "#pass=$pass: the script failed: $(grep -o 'data-error="[^"]*"' "$work/dom")"
    grep -E 'CONSOLE|Uncaught' "$work/log" | grep -qiE 'error|uncaught' &&
        fail "#pass=$pass: the console shows $(grep -E 'CONSOLE|Uncaught' "$work/log" | head -3)"
    box=$(sed -n 's/.*data-map-box="\([0-9,]*\)".*/\1/p' "$work/dom")
    [ -n "$box" ] || { fail "#pass=$pass: the page says not where its map is"; continue; }
    IFS=, read -r left top width height <<<"$box"
    page --screenshot="$work/pass.png" "$address" >/dev/null 2>&1
    [ -s "$work/pass.png" ] || { fail "#pass=$pass: Chromium wrote no picture"; continue; }
    spots=() expected=()
    while read -r x y before after; do
        spots+=("$(awk -v x="$x" -v y="$y" -v l="$left" -v t="$top" -v w="$width" -v h="$height" \
            'BEGIN { printf "%d,%d", l + x * w / 900, t + y * h / 264 }')")
        [ "$pass" = 1 ] && expected+=("$before") || expected+=("$after")
    done <"$work/changes"
    mapfile -t seen < <(python3 "$here/png_pixels.py" "$work/pass.png" "${spots[@]}")
    for i in "${!spots[@]}"; do
        [ "${seen[$i]:-}" = "${expected[$i]}" ] ||
            fail "#pass=$pass: at ${spots[$i]} the page shows ${seen[$i]:-nothing}, not ${expected[$i]}"
    done
done

# The controls as a person uses them, from pass 1: the left arrow, Step,
# Back, then Play, which runs on to the last pass (in virtual time).
sed 's|</body>|<script>\
function note(name) { document.body.setAttribute("data-" + name, document.body.getAttribute("data-shown")); }\
document.dispatchEvent(new KeyboardEvent("keydown", {key: "ArrowLeft"})); note("left");\
document.getElementById("step").click(); note("step");\
document.dispatchEvent(new KeyboardEvent("keydown", {key: "ArrowRight"})); note("right");\
document.getElementById("back").click(); document.getElementById("back").click(); note("back");\
document.getElementById("play").click();\
</script></body>|' "$work/page.html" >"$work/driven.html"
page --virtual-time-budget=$((1000 * (last + 2))) --dump-dom "file://$work/driven.html#pass=1" \
    >"$work/dom" 2>/dev/null
for expected in left=0 step=1 right=2 back=0 shown=$last; do
    grep -q "data-${expected%%=*}=\"${expected#*=}\"" "$work/dom" ||
        fail "the controls: after ${expected%%=*} the page shows $(grep -o "data-${expected%%=*}=\"[0-9]*\"" "$work/dom"), not pass ${expected#*=}"
done
grep -q 'data-error=' "$work/dom" && fail "the controls: the script failed"

# A new address, once the page is open, shows its pass: a link followed
# within the page, or an address edited by hand.
sed 's|</body>|<script>\
window.addEventListener("hashchange", function () { document.body.setAttribute("data-addressed", document.body.getAttribute("data-shown")); });\
location.hash = "#pass=0";\
</script></body>|' "$work/page.html" >"$work/addressed.html"
page --virtual-time-budget=2000 --dump-dom "file://$work/addressed.html#pass=1" >"$work/dom" 2>/dev/null
grep -q 'data-addressed="0"' "$work/dom" ||
    fail "#pass=1 changed to #pass=0: the page shows $(grep -o 'data-addressed="[0-9]*"' "$work/dom" || echo 'no pass')"

# An address past the last pass opens the last; the deal opens too.
page --dump-dom "file://$work/page.html#pass=999" >"$work/dom" 2>/dev/null
grep -q "data-shown=\"$last\"" "$work/dom" || fail "#pass=999 does not open the last pass"
page --dump-dom "file://$work/page.html#pass=0" >"$work/dom" 2>/dev/null
grep -q 'data-shown="0"' "$work/dom" && ! grep -q 'data-error=' "$work/dom" || fail "#pass=0 does not open the deal"

# The controls stay where they are from pass to pass, Pause for Play too.
sed 's|</body>|<script>\
var at = [];\
function place(id) { var box = document.getElementById(id).getBoundingClientRect(); return [box.left, box.top, box.width].join(":"); }\
document.dispatchEvent(new KeyboardEvent("keydown", {key: "Home"}));\
for (var i = 0; i < 8; i++) { at.push(place("slider") + "/" + place("play")); document.getElementById("step").click(); }\
document.getElementById("play").click(); at.push(place("slider") + "/" + place("play"));\
document.body.setAttribute("data-controls", at.join(" "));\
</script></body>|' "$work/page.html" >"$work/steady.html"
page --dump-dom "file://$work/steady.html" >"$work/dom" 2>/dev/null
places=$(sed -n 's/.*data-controls="\([^"]*\)".*/\1/p' "$work/dom" | tr ' ' '\n' | sort -u | wc -l)
[ "$places" = 1 ] || fail "the controls move from pass to pass: $(sed -n 's/.*data-controls="\([^"]*\)".*/\1/p' "$work/dom")"

# Ten clusters asked for, four at the end: at each pass the page says which
# clusters got no point and why, as worked out here from the record.
$emulator "$make_passes" 2000 10 3 "$work/report10" "$work/record10"
$emulator "$map" --passes "$work/record10" --html "$work/page10.html" "$work/report10" >/dev/null ||
    fail "gridmedoids-map, 10 clusters"
python3 - "$work/record10" >"$work/emptied" <<'PYTHON'
import json, sys
passes = [json.loads(line) for line in open(sys.argv[1])]
for p, record in enumerate(passes[1:], 1):
    holding = {c for c, _ in record["sizes"]}
    seen = {}
    for cluster, x, y in record["centres"]:
        if cluster not in holding:
            if (x, y) in seen:
                why = "its centre (%d, %d) is also cluster %d's, which takes the ties" % (x, y, seen[(x, y)])
            else:
                why = "every point is nearer another centre"
            print("%d\tcluster %d got no point: %s" % (p, cluster, why))
        seen.setdefault((x, y), cluster)
PYTHON
[ -s "$work/emptied" ] || fail "no cluster of the ten ends empty"
for pass in $(cut -f1 "$work/emptied" | sort -u); do
    page --dump-dom "file://$work/page10.html#pass=$pass" >"$work/dom" 2>/dev/null
    notes=$(sed -n 's/.*<span id="pass-notes">\([^<]*\)<.*/\1/p' "$work/dom" | sed 's/&#39;/'"'"'/g')
    while IFS=$'\t' read -r _ words; do
        [[ "$notes" == *"$words"* ]] || fail "#pass=$pass: the page does not say \"$words\" but \"$notes\""
    done < <(grep "^$pass"$'\t' "$work/emptied")
done

# The page fits a window 400 pixels wide: nothing but its tables scrolls
# sideways. Headless Chromium lays out no window narrower than 500, so the
# page itself is held to 400.
sed 's|</body>|<script>\
document.documentElement.style.width = "400px";\
document.body.setAttribute("data-width", String(document.body.scrollWidth + 2 * 16));\
</script></body>|' "$work/page10.html" >"$work/measured.html"
browse --window-size=500,900 --dump-dom "file://$work/measured.html#pass=1" >"$work/dom" 2>/dev/null
width=$(sed -n 's/.*data-width="\([0-9]*\)".*/\1/p' "$work/dom")
[ -n "$width" ] && [ "$width" -le 400 ] || fail "the page is ${width:-?} pixels wide in a window of 400"

[ "$failures" -eq 0 ] || exit 1
echo "the page opens at any pass, in the clusters' colours, with no error"
