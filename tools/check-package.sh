#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The Debian package as a packager checks it: built from two fresh clones of
# HEAD in different folders, a few seconds apart, the two .deb files must be
# the same bytes; lintian must report no tag at all; the installed program
# must pass hardening-check, must run, and must leave with its removal. A
# tree with uncommitted changes is refused: the clones would leave them out.
# Needs lintian, devscripts, dpkg-dev and file, and root for the install.
#
# usage: tools/check-package.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
    echo "check-package.sh: the package is built from HEAD, and the tree has uncommitted changes:" >&2
    git status --short --untracked-files=no >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "== two builds of the package"
for copy in first second; do
    git clone -q . "$work/$copy"
    (cd "$work/$copy" && cmake --preset release >/dev/null && cmake --build --preset release -j "$(nproc)" >/dev/null &&
        cd build/release && cpack -G DEB >/dev/null)
    sleep 2
done
package=$(ls "$work"/first/build/release/gridmedoids_*.deb)
other=$(ls "$work"/second/build/release/gridmedoids_*.deb)
if ! cmp "$package" "$other"; then
    echo "the two builds differ"
    exit 1
fi
echo "both builds give $(sha256sum <"$package" | cut -c1-16)…, $(stat -c %s "$package") bytes"
dpkg-deb -c "$package"

echo "== lintian"
tags=$(lintian --pedantic --display-info --display-experimental "$package" 2>/dev/null)
if [ -n "$tags" ]; then
    printf '%s\n' "$tags"
    exit 1
fi
echo "no tag"

echo "== hardening"
# Every object of ours is compiled with the flags, which the binary cannot
# always show: hardening-check finds fortified calls only where a buffer's
# size is known where it is passed, which no call here has, and it finds
# control-flow protection only when every object linked in has it, which
# Debian 12's own C start files (crt1.o) do not. Those two lines are checked
# here on the compile commands and the objects instead.
commands="$work/first/build/release/compile_commands.json"
for flag in -D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection; do
    if grep '"command"' "$commands" | grep -v -q -e "$flag"; then
        echo "an object is compiled without $flag"
        exit 1
    fi
done
if [ "$(dpkg --print-architecture)" = amd64 ]; then
    while read -r object; do
        readelf -n "$object" | grep -q 'x86 feature: IBT, SHSTK' ||
            { echo "$object has no control-flow protection"; exit 1; }
    done < <(find "$work/first/build/release" -name '*.o')
fi

echo "== install, run, remove"
DEBIAN_FRONTEND=noninteractive apt-get install -y "$package" >/dev/null
hardening-check --nofortify --nocfprotection /usr/bin/gridmedoids /usr/bin/gridmedoids-map \
    /usr/bin/gridmedoids-run
report=$(printf '5 2 x' | /usr/bin/gridmedoids)
printf '%s\n' "$report"
[ "$(printf '%s\n' "$report" | grep -c -E '^([A-Za-z ]+ )?[01] : ([0-9]|1[0-9]) [0-4]$')" -eq 5 ]
summary=$(printf '%s' "$report" | /usr/bin/gridmedoids-map)
printf '%s\n' "$summary" | grep -q '^5 points in [12] clusters*$'
/usr/bin/gridmedoids-map --version
/usr/bin/gridmedoids-run -n 5 -k 2 --seed 7 | /usr/bin/gridmedoids-map | grep -q '^5 points in [12] clusters*$'
/usr/bin/gridmedoids-run --version
man -w gridmedoids
man -w gridmedoids-map
man -w gridmedoids-run
DEBIAN_FRONTEND=noninteractive apt-get remove -y gridmedoids >/dev/null
hash -r
if command -v gridmedoids || command -v gridmedoids-map || command -v gridmedoids-run; then
    echo "gridmedoids is still installed after its removal"
    exit 1
fi
echo "package checks passed"
