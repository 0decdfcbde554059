#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# What `cmake --install` gives a user: the programs, the manual pages that
# name each other, the documents every link of the README leads to, and
# nothing that only the Debian package needs.
#
# usage: tests/e2e/installed_test.sh SOURCE_DIR BUILD_DIR
set -u
source_dir=$1
build_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failures=0
fail() {
    echo "FAIL: $1"
    failures=$((failures + 1))
}

cmake --install "$build_dir" --prefix "$prefix" >/dev/null || { echo "FAIL: the install"; exit 1; }
for program in gridmedoids gridmedoids-map; do
    [ -x "$prefix/bin/$program" ] || fail "no bin/$program"
done
[ -e "$prefix/share/lintian" ] && fail "share/lintian is installed: $(find "$prefix/share/lintian" -type f)"

# links_of FILE: the relative targets of its Markdown links, anchors left off.
links_of() {
    grep -o -E '\]\([^)]*\)' "$1" | sed -E 's/^\]\(//; s/\)$//; s/#.*//' |
        grep -v -E '^([a-z]+:|$)'
}
# check_links FILE: every relative link of FILE leads to a file beside it.
check_links() {
    local target
    for target in $(links_of "$1"); do
        [ -f "$(dirname "$1")/$target" ] || fail "$1 links to $target, which is not there"
    done
}
docs=$prefix/share/doc/gridmedoids
[ -f "$docs/README.md" ] || fail "no README installed"
[ -n "$(links_of "$source_dir/README.md")" ] || fail "the README has no link to check"
for readme in "$source_dir/README.md" "$source_dir/docs/performance.md" "$source_dir/engine/README.md" \
              "$docs/README.md" "$docs/docs/performance.md" "$docs/engine/README.md"; do
    if [ -f "$readme" ]; then
        check_links "$readme"
    else
        fail "no $readme"
    fi
done

# The manual page as `man` shows it, where man-db is there.
page=$prefix/share/man/man1/gridmedoids.1.gz
if command -v man >/dev/null; then
    shown=$(MANWIDTH=80 man -l "$page" 2>/dev/null)
else
    shown=$(gzip -dc "$page")
fi
see_also=$(printf '%s\n' "$shown" | sed -n '/^SEE ALSO/,$p; /^\.SH "*SEE ALSO/,$p' | sed 's/\\f[BRI]//g; s/\\-/-/g; s/^\.BR //; s/ (1)/(1)/')
for other in gridmedoids-map gridmedoids-run; do
    printf '%s\n' "$see_also" | grep -q "$other(1)" || fail "the manual page's SEE ALSO does not name $other(1)"
done

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "all installation checks passed"
