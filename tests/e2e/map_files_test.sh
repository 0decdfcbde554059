#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# gridmedoids-map's pictures and pages are written whole or not at all: a
# write that fails part way (a full disk, from the preloaded fault shim)
# leaves the earlier file as it was and no partial one beside it; a
# finished one replaces it, keeping its mode; a device is written in
# place, and a symbolic link stays a link.
#
# usage: tests/e2e/map_files_test.sh MAP SHIM
set -u
map=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
shim=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $1"; failures=$((failures + 1)); }
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# Every grid position in a cluster of its own x: a picture of many kilobytes.
for x in $(seq 0 19); do for y in 0 1 2 3 4; do echo "$x : $x $y"; done; done >"$work/report"
mkdir "$work/out"

for option in --svg --html; do
    target=$work/out/picture
    echo "the earlier picture" >"$target"
    # Short writes of 7 bytes, the 30th failing: a part is on the disk.
    env LD_PRELOAD="$shim" FAULT_SHORT_WRITES=1 FAULT_KIND=write FAULT_AT=30 FAULT_ERRNO=ENOSPC \
        $emulator "$map" "$option" "$target" "$work/report" >"$work/stdout" 2>"$work/err"
    status=$?
    [ "$status" -eq 1 ] || fail "$option on a full disk ended with status $status"
    [ "$(cat "$work/err")" = "gridmedoids-map: could not write $target: No space left on device" ] ||
        fail "$option on a full disk: $(cat "$work/err")"
    [ -s "$work/stdout" ] && fail "$option on a full disk wrote the summary"
    [ "$(cat "$target")" = "the earlier picture" ] || fail "$option on a full disk changed the earlier file"
    [ "$(ls "$work/out")" = picture ] || fail "$option on a full disk left $(ls "$work/out" | tr '\n' ' ')"

    # The earlier file's mode is kept, so that a private one stays private;
    # a new file gets the mode any new file would.
    chmod 600 "$target"
    (umask 022 && $emulator "$map" "$option" "$target" "$work/report" >/dev/null) || fail "$option ended with $?"
    grep -q '<svg ' "$target" || fail "$option did not replace the earlier file"
    [ "$(stat -c %a "$target")" = 600 ] || fail "$option gave mode $(stat -c %a "$target"), not the earlier 600"
    [ "$(ls "$work/out")" = picture ] || fail "$option left $(ls "$work/out" | tr '\n' ' ')"
    rm "$target"
    (umask 027 && $emulator "$map" "$option" "$target" "$work/report" >/dev/null) || fail "$option ended with $?"
    [ "$(stat -c %a "$target")" = 640 ] || fail "$option gave a new file mode $(stat -c %a "$target"), not 640"
done

$emulator "$map" --svg /dev/full "$work/report" >/dev/null 2>"$work/err"
[ $? -eq 1 ] && [ "$(cat "$work/err")" = "gridmedoids-map: could not write /dev/full: No space left on device" ] ||
    fail "--svg /dev/full: $(cat "$work/err")"
# The file that a symbolic link names is replaced; the link stays.
echo "the earlier picture" >"$work/linked"
ln -s "$work/linked" "$work/link"
$emulator "$map" --svg "$work/link" "$work/report" >/dev/null || fail "--svg through a link ended with $?"
[ -L "$work/link" ] || fail "--svg replaced the link"
grep -q '<svg ' "$work/linked" || fail "--svg through a link did not write the file it names"
[ -c /dev/full ] || fail "/dev/full is no longer a device"

[ "$failures" -eq 0 ] || exit 1
echo "pictures and pages are written whole or not at all"
