#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails every read, write and allocation of the built gridmedoids-run in
# turn, one run for each, with the fault injector preloaded: an interrupted
# call is retried and changes nothing; a read error, a write error or
# exhausted memory ends the run with its one message and status 1, standard
# output a clean prefix of the unfaulted run's, and a passes record that
# could not be written leaves no file behind, nor labels.
#
# usage: tests/fault/run_fault_sweep.sh PROGRAM SHIM [--no-alloc] [--every N]
set -u
. "$(dirname "$0")/sweep.sh"

awk 'BEGIN { for (i = 0; i < 40; ++i) printf "%d %d\n", (i * 7919) % 1000 - 500, i % 13 }' \
    >"$work/points"
mkdir "$work/record"

# What the record's folder holds, hidden files too.
shopt -s nullglob
record_holds() { held=("$work"/record/* "$work"/record/.[!.]* "$work"/record/..?*); }

# The points on standard input, the record's folder emptied first (when a
# run left anything in it: most runs write no record).
faulted() {
    local held
    record_holds
    [ "${#held[@]}" -eq 0 ] || rm -rf "${held[@]}"
    # shellcheck disable=SC2086 # the request is words
    run_under_shim "$@" -- $request --seed 5 --quiet <"$work/points"
}
unfaulted_ok() { [ "$status" -eq 0 ] && [ ! -s "$work/err" ] && [ -s "$work/out" ]; }
message_of() {
    case $1 in
        read) message='gridmedoids-run: could not read standard input: Input/output error' ;;
        write | close) message='gridmedoids-run: could not write (to standard output|.*/passes.jsonl: Input/output error)' ;;
        memory) message="$memory" ;;
    esac
}
keep_clean() {
    rm -f "$work/clean-record"
    [ ! -f "$work/record/passes.jsonl" ] || cp "$work/record/passes.jsonl" "$work/clean-record"
}
# What the record's folder holds: the record whole, or nothing at all.
leftovers_ok() {
    local held
    record_holds
    [ "${#held[@]}" -eq 0 ] ||
        { [ "${held[*]}" = "$work/record/passes.jsonl" ] && cmp -s "${held[0]}" "$work/clean-record"; }
}

# The labels go where a record would, so that its checks hold for them.
for request in "-n 1000 -k 10" "-n 300 -k 2147483647" "--input - -k 3" "-n 500 -k 4 --passes $work/record/passes.jsonl" \
    "--input - -k 3 --labels $work/record/passes.jsonl"; do
    case $request in
        --input*) memory='gridmedoids-run: not enough memory( for 40 points in 3 clusters)?' ;;
        *) points=${request#-n } points=${points%% *} clusters=${request#*-k } clusters=${clusters%% *}
           memory="gridmedoids-run: not enough memory( for $points points in $clusters clusters)?" ;;
    esac
    sweep "'$request', whole reads"
    # Reads one byte at a time matter only where there is input, and the
    # labels read as the run without them.
    [ "${request#--input}" = "$request" ] || [ "${request#*--labels}" != "$request" ] ||
        sweep "'$request', one reads" FAULT_ONE_BYTE=1
done
sweep_end gridmedoids-run
