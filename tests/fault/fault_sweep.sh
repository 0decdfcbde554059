#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails every read, write and allocation of the built program in turn, one
# run for each, with the fault injector preloaded, and checks each outcome:
# an interrupted call or a short write is retried and changes nothing; a
# read error, a write error or exhausted memory ends the run with its one
# message and status 1, standard output a clean prefix of the unfaulted
# run's.
#
# usage: tests/fault/fault_sweep.sh PROGRAM SHIM [--no-alloc]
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

# A sanitizer's runtime must usually come first; the shim only forwards.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

# faulted REPLIES [VAR=VALUE]...: runs the program with the shim and the
# settings given, leaving out, err and status.
faulted() {
    local replies=$1
    shift
    printf '%s' "$replies" | env LD_PRELOAD="$shim" "$@" $emulator "$program" >"$work/out" 2>"$work/err"
    status=$?
    runs=$((runs + 1))
}

fail() {
    echo "FAIL: $1"
    echo "  status $status, stdout: $(head -c 200 "$work/out")"
    echo "  stderr: $(head -c 300 "$work/err")"
    failures=$((failures + 1))
}

# Standard output is the unfaulted run's, or a prefix of it.
prefix_of_clean() {
    local size
    size=$(stat -c %s "$work/out")
    [ "$size" -le "$(stat -c %s "$work/clean")" ] && cmp -s -n "$size" "$work/out" "$work/clean"
}

for replies in '1000 10 x' '200000 3 x' '5 2147483647 x' '0 1 x'; do
    points=${replies%% *}
    clusters=${replies#* }
    clusters=${clusters%% *}
    [ "$points" = 1 ] && noun=point || noun=points
    [ "$clusters" = 1 ] && cluster_noun=cluster || cluster_noun=clusters
    memory="gridmedoids: not enough memory for $points $noun in $clusters $cluster_noun"
    for bytes in whole one; do
        mode=()
        [ "$bytes" = one ] && mode=(FAULT_ONE_BYTE=1)
        label="'$replies', $bytes reads"
        faulted "$replies" "${mode[@]}" FAULT_COUNTS="$work/counts"
        if [ "$status" -ne 0 ] || [ -s "$work/err" ] || [ "$(tail -c 13 "$work/out")" != 'type any char' ]; then
            fail "$label: the unfaulted run"
            continue
        fi
        cp "$work/out" "$work/clean"
        faulted "$replies" "${mode[@]}" FAULT_SHORT_WRITES=1
        if [ "$status" -ne 0 ] || [ -s "$work/err" ] || ! cmp -s "$work/out" "$work/clean"; then
            fail "$label: short writes must be written on"
        fi
        read -r reads writes allocations <"$work/counts"
        [ -n "$sweep_alloc" ] || allocations=0
        echo "$label: $reads reads, $writes writes, $allocations allocations"

        for kind in read write; do
            count=$([ "$kind" = read ] && echo "$reads" || echo "$writes")
            if [ "$kind" = read ]; then
                expected='gridmedoids: could not read standard input: Input/output error'
            else
                expected='gridmedoids: could not write to standard output'
            fi
            for ((at = 1; at <= count; at++)); do
                faulted "$replies" "${mode[@]}" FAULT_KIND=$kind FAULT_AT=$at FAULT_ERRNO=EINTR
                if [ "$status" -ne 0 ] || [ -s "$work/err" ] || ! cmp -s "$work/out" "$work/clean"; then
                    fail "$label: $kind $at interrupted must be retried"
                fi
                faulted "$replies" "${mode[@]}" FAULT_KIND=$kind FAULT_AT=$at FAULT_ERRNO=EIO
                if [ "$status" -ne 1 ] || [ "$(cat "$work/err")" != "$expected" ] || ! prefix_of_clean; then
                    fail "$label: $kind $at failing with EIO"
                fi
            done
        done
        for ((at = 1; at <= allocations; at++)); do
            for forever in '' FAULT_FOREVER=1; do
                faulted "$replies" "${mode[@]}" FAULT_KIND=alloc FAULT_AT=$at $forever
                # A run may also survive a failed allocation that it can do
                # without; then it must be the unfaulted run.
                if [ "$status" -eq 0 ] && [ ! -s "$work/err" ] && cmp -s "$work/out" "$work/clean"; then
                    continue
                fi
                if [ "$status" -ne 1 ] || [ "$(cat "$work/err")" != "$memory" ] || ! prefix_of_clean; then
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
echo "all fault checks passed"
