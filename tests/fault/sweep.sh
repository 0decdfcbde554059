# SPDX-License-Identifier: MIT
# The sweep that both programs' fault tests share, sourced by them. Each
# request is run once unfaulted and once with short writes, then with each
# of its reads and writes failed in turn (EINTR must change nothing, EIO must
# end the run with its one message, status 1 and a clean prefix of the
# unfaulted output), each close of a written descriptor failed with EIO
# (the write message, as the close may be the first to tell of a lost
# write) and each allocation failed once and from then on (the memory
# message, or the unfaulted run where the program can do without).
#
# The script that sources it defines
#   faulted [VAR=VALUE]...  run the request under the shim, leaving out, err
#                           and status (through run_under_shim);
#   unfaulted_ok            whether the unfaulted run is a whole one;
#   message_of KIND         sets message to the extended regular expression
#                           that the one line of standard error must match
#                           for read, write, close and memory;
# and may define leftovers_ok (what the run left beside its output) and
# keep_clean (what to keep of the unfaulted run besides its output).
#
# With --every N the calls of each kind are sampled: the first, every Nth
# after it and the last, where an emulator makes each run dear.
#
# usage: . sweep.sh PROGRAM SHIM [--no-alloc] [--every N]
program=$1
shim=$2
shift 2
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
sweep_alloc=yes
every=1
while [ "$#" -gt 0 ]; do
    case $1 in
        --no-alloc) sweep_alloc= ;;
        --every) every=$2; shift ;;
        *) echo "sweep.sh: unknown option $1" >&2; exit 2 ;;
    esac
    shift
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
runs=0

# A sanitizer's runtime must usually come first; the shim only forwards.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0

leftovers_ok() { true; }
keep_clean() { true; }

# run_under_shim [VAR=VALUE]... -- ARGUMENT...: the program under the shim
# with those settings; standard input is the caller's.
run_under_shim() {
    local settings=()
    while [ "$1" != -- ]; do
        settings+=("$1")
        shift
    done
    shift
    # A subshell that becomes the program: one process a run, where env
    # would be a second.
    (
        export LD_PRELOAD="$shim" "${settings[@]}"
        # shellcheck disable=SC2086 # the emulator is words
        exec $emulator "$program" "$@"
    ) >"$work/out" 2>"$work/err"
    status=$?
    runs=$((runs + 1))
}

fail() {
    echo "FAIL: $1"
    echo "  status $status, stdout: $(head -c 200 "$work/out")"
    echo "  stderr: $(head -c 300 "$work/err")"
    failures=$((failures + 1))
}

# Standard output is the unfaulted run's, or a prefix of it: cmp finds the
# two the same, or reaches the end of the output first.
prefix_of_clean() {
    local said=
    LC_ALL=C cmp "$work/out" "$work/clean" >/dev/null 2>"$work/cmp" && return
    IFS= read -r said <"$work/cmp"
    [[ $said == "cmp: EOF on $work/out "* ]]
}

same_as_clean() { [ "$status" -eq 0 ] && [ ! -s "$work/err" ] && cmp -s "$work/out" "$work/clean"; }

# The run ended by its fault as it should: status 1, one line of message.
# Read and matched by the shell itself, as it runs thousands of times.
ended_by() {
    local said= message
    [ "$status" -eq 1 ] || return 1
    IFS= read -r -d '' said <"$work/err"
    [[ $said == *$'\n' ]] || return 1
    said=${said%$'\n'}
    [[ $said != *$'\n'* ]] || return 1
    message_of "$1"
    [[ $said =~ ^($message)$ ]] && prefix_of_clean && leftovers_ok
}

# swept_calls COUNT: which of the calls 1 to COUNT are failed, in calls:
# every one, or the first, every Nth after it and the last.
swept_calls() {
    local at
    calls=()
    for ((at = 1; at <= $1; at += every)); do
        calls+=("$at")
    done
    [ "$1" -eq 0 ] || [ "${calls[-1]}" -eq "$1" ] || calls+=("$1")
}

# sweep LABEL [VAR=VALUE]...: the whole sweep of one request, the settings
# given in every run (one-byte reads, say).
sweep() {
    local label=$1 kind count at forever reads writes allocations closes calls sampled=
    shift
    faulted "$@" FAULT_COUNTS="$work/counts"
    if ! unfaulted_ok; then
        fail "$label: the unfaulted run"
        return
    fi
    cp "$work/out" "$work/clean"
    keep_clean
    faulted "$@" FAULT_SHORT_WRITES=1
    same_as_clean && leftovers_ok || fail "$label: short writes must be written on"
    read -r reads writes allocations closes <"$work/counts"
    [ -n "$sweep_alloc" ] || allocations=0
    [ "$every" -eq 1 ] || sampled=" (failed: the first of each, every ${every}th after it and the last)"
    echo "$label: $reads reads, $writes writes, $allocations allocations, $closes closes$sampled"

    for kind in read write; do
        count=$([ "$kind" = read ] && echo "$reads" || echo "$writes")
        swept_calls "$count"
        for at in "${calls[@]}"; do
            faulted "$@" FAULT_KIND=$kind FAULT_AT=$at FAULT_ERRNO=EINTR
            same_as_clean || fail "$label: $kind $at interrupted must be retried"
            faulted "$@" FAULT_KIND=$kind FAULT_AT=$at FAULT_ERRNO=EIO
            ended_by "$kind" || fail "$label: $kind $at failing with EIO"
        done
    done
    swept_calls "$closes"
    for at in "${calls[@]}"; do
        faulted "$@" FAULT_KIND=close FAULT_AT=$at
        ended_by close || fail "$label: close $at failing with EIO"
    done
    swept_calls "$allocations"
    for at in "${calls[@]}"; do
        for forever in '' FAULT_FOREVER=1; do
            faulted "$@" FAULT_KIND=alloc FAULT_AT=$at $forever
            # A run may also survive a failed allocation that it can do
            # without; then it must be the unfaulted run.
            same_as_clean || ended_by memory || fail "$label: allocation $at failing${forever:+ from then on}"
        done
    done
}

# sweep_end WHAT: the count of runs, and the status of the whole sweep.
sweep_end() {
    echo "$runs runs"
    if [ "$failures" -ne 0 ]; then
        echo "$failures check(s) failed"
        exit 1
    fi
    echo "all $1 fault checks passed"
}
