#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The picture of many clusters as a person sees it, at k = 30 and k = 200
# and with a cluster at each of the 100 positions: xmllint checks the SVG,
# headless Chromium renders it, every disc shows its cluster's colour (by
# the cluster's number, the palette repeating after eight), the discs carry
# numbers, not letters, the legend names every cluster inside a picture no
# taller than 700 pixels, and a key shows the disc sizes. Skipped where
# Chromium is missing.
#
# usage: tests/e2e/picture_test.sh MAP MAKE_PASSES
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

$emulator "$make_passes" 3000 30 5 "$work/k30" "$work/k30.record"
$emulator "$make_passes" 3000 200 6 "$work/k200" "$work/k200.record"
# Cluster 10 x + y + 3 at (x, y), with 1 to 5 points.
for x in $(seq 0 19); do for y in 0 1 2 3 4; do
    for _ in $(seq $((1 + (x + y) % 5))); do echo "$((10 * x + y + 3)) : $x $y"; done
done; done >"$work/k100"

for name in k30 k200 k100; do
    svg=$work/$name.svg
    $emulator "$map" --svg "$svg" "$work/$name" >/dev/null || { fail "$name: gridmedoids-map"; continue; }
    xmllint --noout "$svg" || fail "$name: xmllint rejects the picture"
    read -r width height < <(sed -n "s/^<svg xmlns[^>]* width='\([0-9.]*\)' height='\([0-9.]*\)'.*/\1 \2/p" "$svg")
    height=${height%.*}
    clusters=$(cut -d' ' -f1 "$work/$name" | sort -u | wc -l)
    [ "$clusters" -le 100 ] && [ "$height" -gt 700 ] && fail "$name: $clusters clusters make the picture $height pixels tall"
    # Every cluster in the legend, inside the picture.
    while read -r number; do
        points=$(grep -c "^$number : " "$work/$name")
        [ "$points" = 1 ] && noun=point || noun=points
        y=$(grep -o "<text x='[0-9.]*' y='[0-9.]*'>$number: $points $noun<" "$svg" | sed "s/.* y='\([0-9.]*\)'.*/\1/")
        [ -n "$y" ] || { fail "$name: the legend has no cluster $number"; continue; }
        [ "${y%.*}" -lt "$height" ] || fail "$name: cluster $number's legend line lies below the picture"
    done < <(cut -d' ' -f1 "$work/$name" | sort -un)
    grep -q '>disc sizes:<' "$svg" || fail "$name: no key of disc sizes"
    grep -Eq "fill='#[0-9a-f]{6}'>[A-Za-z~]</text>" "$svg" && fail "$name: a disc carries a letter"
    grep -Eq "fill='#[0-9a-f]{6}'>[0-9]+</text>" "$svg" || fail "$name: no disc carries its number"

    browse --window-size="${width%.*},$height" --screenshot="$work/$name.png" "file://$svg" \
        >/dev/null 2>&1
    [ -s "$work/$name.png" ] || { fail "$name: Chromium wrote no picture"; continue; }
    # Above each disc's number, or at its centre when it is too small for one.
    python3 - "$work/$name" >"$work/$name.spots" <<'PYTHON'
import math, sys
clusters, counts = {}, {}
for line in open(sys.argv[1]):
    cluster, _, x, y = line.split()
    position = (int(x), int(y))
    clusters[position] = int(cluster)
    counts[position] = counts.get(position, 0) + 1
palette = ["#e69f00", "#56b4e9", "#009e73", "#f0e442", "#0072b2", "#d55e00", "#cc79a7", "#000000"]
most = max(counts.values())
for (x, y), n in sorted(counts.items()):
    r = max(1.5, 18 * math.sqrt(n / most))
    cx, cy = 60 + 40 * x + 20, 56 + 40 * (4 - y) + 20
    print("%d,%d %s" % (cx, cy - 0.7 * r if r >= 7 else cy, palette[clusters[(x, y)] % 8]))
PYTHON
    spots=() expected=()
    while read -r spot colour; do spots+=("$spot"); expected+=("$colour"); done <"$work/$name.spots"
    mapfile -t seen < <(python3 "$here/png_pixels.py" "$work/$name.png" "${spots[@]}")
    for i in "${!spots[@]}"; do
        [ "${seen[$i]:-}" = "${expected[$i]}" ] ||
            fail "$name: at ${spots[$i]} the picture shows ${seen[$i]:-nothing}, not ${expected[$i]}"
    done
done

[ "$failures" -eq 0 ] || exit 1
echo "pictures of 30, 200 and 100 clusters: numbered discs in their colours, a legend that fits"
