#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails every read, write and allocation of the built gridmedoids-run in
# turn, one run for each, with the fault injector preloaded: an interrupted
# call is retried and changes nothing; a read error, a write error or
# exhausted memory ends the run with its one message and status 1, standard
# output a clean prefix of the unfaulted run's, and a passes record that
# could not be written leaves no file behind.
#
# usage: tests/fault/run_fault_sweep.sh PROGRAM SHIM [--no-alloc]
set -u
program=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
shim=$2
sweep_alloc=yes
[ "${3:-}" = --no-alloc ] && sweep_alloc=
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
runs=0
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

awk 'BEGIN { for (i = 0; i < 40; ++i) printf "%d %d\n", (i * 7919) % 1000 - 500, i % 13 }' \
    >"$work/points"

# faulted ARGUMENTS [VAR=VALUE]...: runs the program with the shim and the
# settings given, the points on standard input, leaving out, err and status.
faulted() {
    local arguments=$1
    shift
    rm -rf "$work/record"
    mkdir "$work/record"
    # shellcheck disable=SC2086 # the arguments are words
    env LD_PRELOAD="$shim" "$@" $emulator "$program" $arguments <"$work/points" >"$work/out" 2>"$work/err"
    status=$?
    runs=$((runs + 1))
}

fail() {
    echo "FAIL: $1"
    echo "  status $status, stdout: $(head -c 200 "$work/out")"
    echo "  stderr: $(head -c 300 "$work/err")"
    failures=$((failures + 1))
}

prefix_of_clean() {
    local size
    size=$(stat -c %s "$work/out")
    [ "$size" -le "$(stat -c %s "$work/clean")" ] && cmp -s -n "$size" "$work/out" "$work/clean"
}

# What the record's folder holds: the record whole, or nothing at all.
record_whole_or_absent() {
    local held
    held=$(ls "$work/record")
    [ -z "$held" ] || { [ "$held" = passes.jsonl ] && cmp -s "$work/record/passes.jsonl" "$work/clean-record"; }
}

for request in "-n 1000 -k 10" "-n 300 -k 2147483647" "--input - -k 3" "-n 500 -k 4 --passes $work/record/passes.jsonl"; do
    case $request in
        --input*) memory='gridmedoids-run: not enough memory( for 40 points in 3 clusters)?' ;;
        *) points=${request#-n } points=${points%% *} clusters=${request#*-k } clusters=${clusters%% *}
           memory="gridmedoids-run: not enough memory( for $points points in $clusters clusters)?" ;;
    esac
    arguments="$request --seed 5 --quiet"
    # Reads one byte at a time matter only where there is input.
    byte_modes=(whole)
    [ "${request#--input}" != "$request" ] && byte_modes+=(one)
    for bytes in "${byte_modes[@]}"; do
        mode=()
        [ "$bytes" = one ] && mode=(FAULT_ONE_BYTE=1)
        label="'$request', $bytes reads"
        faulted "$arguments" "${mode[@]}" FAULT_COUNTS="$work/counts"
        if [ "$status" -ne 0 ] || [ -s "$work/err" ] || [ ! -s "$work/out" ]; then
            fail "$label: the unfaulted run"
            continue
        fi
        cp "$work/out" "$work/clean"
        [ -f "$work/record/passes.jsonl" ] && cp "$work/record/passes.jsonl" "$work/clean-record"
        faulted "$arguments" "${mode[@]}" FAULT_SHORT_WRITES=1
        if [ "$status" -ne 0 ] || [ -s "$work/err" ] || ! cmp -s "$work/out" "$work/clean" ||
            ! record_whole_or_absent; then
            fail "$label: short writes must be written on"
        fi
        read -r reads writes allocations <"$work/counts"
        [ -n "$sweep_alloc" ] || allocations=0
        echo "$label: $reads reads, $writes writes, $allocations allocations"

        for kind in read write; do
            count=$([ "$kind" = read ] && echo "$reads" || echo "$writes")
            if [ "$kind" = read ]; then
                expected='^gridmedoids-run: cannot read \(standard input\): Input/output error$'
            else
                expected='^gridmedoids-run: could not write (to standard output|.*/passes.jsonl: Input/output error)$'
            fi
            for ((at = 1; at <= count; at++)); do
                faulted "$arguments" "${mode[@]}" FAULT_KIND=$kind FAULT_AT=$at FAULT_ERRNO=EINTR
                if [ "$status" -ne 0 ] || [ -s "$work/err" ] || ! cmp -s "$work/out" "$work/clean"; then
                    fail "$label: $kind $at interrupted must be retried"
                fi
                faulted "$arguments" "${mode[@]}" FAULT_KIND=$kind FAULT_AT=$at FAULT_ERRNO=EIO
                if [ "$status" -ne 1 ] || ! grep -q -E "$expected" "$work/err" ||
                    [ "$(wc -l <"$work/err")" -ne 1 ] || ! prefix_of_clean || ! record_whole_or_absent; then
                    fail "$label: $kind $at failing with EIO"
                fi
            done
        done
        for ((at = 1; at <= allocations; at++)); do
            for forever in '' FAULT_FOREVER=1; do
                faulted "$arguments" "${mode[@]}" FAULT_KIND=alloc FAULT_AT=$at $forever
                if [ "$status" -eq 0 ] && [ ! -s "$work/err" ] && cmp -s "$work/out" "$work/clean"; then
                    continue
                fi
                if [ "$status" -ne 1 ] || ! grep -q -x -E "$memory" "$work/err" ||
                    [ "$(wc -l <"$work/err")" -ne 1 ] || ! prefix_of_clean || ! record_whole_or_absent; then
                    fail "$label: allocation $at failing${forever:+ from then on}"
                fi
            done
        done
    done
done

echo "$runs runs"
if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "all gridmedoids-run fault checks passed"
