#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The picture as a person sees it: gridmedoids-map draws a report of ten
# clusters, one position each and one position shared, xmllint checks the
# SVG, headless Chromium renders it, and the colours at the discs must be
# their clusters' (the palette repeating after eight), grey at the shared
# position and white where no point is. Skipped where Chromium is missing.
set -u
map=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
here=$(dirname "$0")
. "$here/chromium.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# Cluster c stands at (2c, c mod 5), three points each; (19, 4) holds a
# point of cluster 0 and one of cluster 1 and one of cluster 2.
: >"$work/report"
for c in $(seq 0 9); do
    for _ in 1 2 3; do echo "$c : $((2 * c)) $((c % 5))" >>"$work/report"; done
done
printf '0 : 19 4\n1 : 19 4\n2 : 19 4\n' >>"$work/report"
$emulator "$map" --svg "$work/map.svg" "$work/report" >/dev/null || { echo "FAIL: gridmedoids-map"; exit 1; }
xmllint --noout "$work/map.svg" || { echo "FAIL: xmllint rejects the picture"; exit 1; }

size=$(sed -n "s/.*<svg [^>]*width=[\"']\([0-9]*\)[.0-9]*[\"'] height=[\"']\([0-9]*\)[.0-9]*[\"'].*/\1,\2/p" "$work/map.svg" | head -n 1)
browse --window-size="$size" --screenshot="$work/map.png" "file://$work/map.svg" >"$work/chromium.log" 2>&1
[ -s "$work/map.png" ] || { echo "FAIL: Chromium wrote no picture"; cat "$work/chromium.log"; exit 1; }

# The layout: 40 pixels a position, the grid's left edge at 60 and its top
# at 56; each disc sampled left of its letter.
spot() { echo "$((60 + 40 * $1 + 20 - 11)),$((56 + 40 * (4 - $2) + 20))"; }
palette=(e69f00 56b4e9 009e73 f0e442 0072b2 d55e00 cc79a7 000000)
spots=() expected=()
for c in $(seq 0 9); do
    spots+=("$(spot $((2 * c)) $((c % 5)))")
    expected+=("#${palette[$((c % 8))]}")
done
spots+=("$(spot 19 4)" "$(spot 1 1)")
expected+=("#999999" "#ffffff")
mapfile -t seen < <(python3 "$here/png_pixels.py" "$work/map.png" "${spots[@]}")
for i in "${!spots[@]}"; do
    if [ "${seen[$i]:-}" != "${expected[$i]}" ]; then
        echo "FAIL: at ${spots[$i]} the picture shows ${seen[$i]:-nothing}, not ${expected[$i]}"
        failures=$((failures + 1))
    fi
done
[ "$failures" -eq 0 ] || exit 1
echo "the picture renders with every disc in its cluster's colour"
