#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Fails every read, write and allocation of the built program in turn, one
# run for each, with the fault injector preloaded, and checks each outcome:
# an interrupted call or a short write is retried and changes nothing; a
# read error, a write error or exhausted memory ends the run with its one
# message and status 1, standard output a clean prefix of the unfaulted
# run's.
#
# usage: tests/fault/fault_sweep.sh PROGRAM SHIM [--no-alloc] [--every N]
set -u
. "$(dirname "$0")/sweep.sh"

faulted() { run_under_shim "$@" -- < <(printf '%s' "$replies"); }
unfaulted_ok() { [ "$status" -eq 0 ] && [ ! -s "$work/err" ] && [ "$(tail -c 13 "$work/out")" = 'type any char' ]; }
message_of() {
    case $1 in
        read) message='gridmedoids: could not read standard input: Input/output error' ;;
        write | close) message='gridmedoids: could not write to standard output' ;;
        memory) message="$memory" ;;
    esac
}

for replies in '1000 10 x' '200000 3 x' '5 2147483647 x' '0 1 x'; do
    points=${replies%% *}
    clusters=${replies#* }
    clusters=${clusters%% *}
    [ "$points" = 1 ] && noun=point || noun=points
    [ "$clusters" = 1 ] && cluster_noun=cluster || cluster_noun=clusters
    memory="gridmedoids: not enough memory for $points $noun in $clusters $cluster_noun"
    sweep "'$replies', whole reads"
    sweep "'$replies', one reads" FAULT_ONE_BYTE=1
done
sweep_end gridmedoids
