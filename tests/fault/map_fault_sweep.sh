#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails every read, write, close and allocation of the built gridmedoids-map
# in turn, one run for each, with the fault injector preloaded: an
# interrupted call is retried and changes nothing; a read error, a write
# error, a failed close of an output or exhausted memory ends the run with
# its one message and status 1, never by a signal, standard output a clean
# prefix of the unfaulted run's, and a picture or page that could not be
# written leaves no file behind. The inputs are small, so that the sweep
# takes seconds.
#
# usage: tests/fault/map_fault_sweep.sh PROGRAM SHIM [--no-alloc] [--every N]
set -u
. "$(dirname "$0")/sweep.sh"

# A run of the program, prompts and all, and its passes: three points in
# two clusters, settled by the first pass.
printf 'Enter number of poins Enter number of clasters 0 : 0 0\n1 : 1 0\n1 : 9 0\ntype any char' \
    >"$work/report"
cat >"$work/record" <<'RECORD'
{"pass": 0, "seed": 7, "points": 3, "clusters": 2, "sizes": [[0, 1], [1, 2]]}
{"pass": 1, "centres": [[0, 0, 0], [1, 1, 0]], "moved": 0, "sizes": [[0, 1], [1, 2]], "total_distance": 8}
RECORD

mkdir "$work/drawn"

# What the pictures' folder holds, hidden files too.
shopt -s nullglob
drawn_holds() { held=("$work"/drawn/* "$work"/drawn/.[!.]* "$work"/drawn/..?*); }

# The report on standard input unless the request names it, the pictures'
# folder emptied first (when a run left anything in it).
faulted() {
    local held
    drawn_holds
    [ "${#held[@]}" -eq 0 ] || rm -rf "${held[@]}"
    # shellcheck disable=SC2086 # the request is words
    run_under_shim "$@" -- $request <"$work/report"
}
unfaulted_ok() { [ "$status" -eq 0 ] && [ ! -s "$work/err" ] && [ -s "$work/out" ]; }
message_of() {
    case $1 in
        read) message='gridmedoids-map: could not read (standard input|.*/(report|record)): Input/output error' ;;
        write | close) message='gridmedoids-map: could not write (to standard output|.*/drawn/(map.svg|page.html): Input/output error)' ;;
        memory) message='gridmedoids-map: not enough memory( to summarise (standard input|.*/report)| to read the passes in .*/record)?' ;;
    esac
}
keep_clean() {
    rm -rf "$work/clean-drawn"
    cp -r "$work/drawn" "$work/clean-drawn"
}
# What the pictures' folder holds: each file whole, or not at all.
leftovers_ok() {
    local held file
    drawn_holds
    for file in "${held[@]}"; do
        cmp -s "$file" "$work/clean-drawn/${file##*/}" || return 1
    done
}

# The text and both pictures are made by the last two; one-byte reads,
# whose reader is the same, are swept on the smallest request alone.
for request in "--json" "--svg $work/drawn/map.svg $work/report" \
    "--passes $work/record --html $work/drawn/page.html --svg $work/drawn/map.svg"; do
    sweep "'$request', whole reads"
done
request=--json
sweep "'$request', one reads" FAULT_ONE_BYTE=1
sweep_end gridmedoids-map
