#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The status line of gridmedoids-run's starts as a terminal (tmux) gets it:
# a spread start with restarts tells which start is running and that its
# medoids are being drawn, then that start's passes; a spread start alone
# says so, without a start number; a sweep over k tells each k before its
# starts and steps, and is gone before its table comes to the same screen;
# no line is wider than the terminal's room, and none is left on the screen
# at the end.
#
# The points come through a pipe that this script feeds a few lines at a
# time until the screen shows "reading the points": the work has then
# lasted a second, so every later step is drawn at once however fast the
# machine is. Those steps may pass quicker than a look at the screen, so
# what the terminal received is read from tmux's copy of the pane's output
# (pipe-pane), and the screen is looked at for what stays.
#
# usage: tests/e2e/starts_status_test.sh RUN
set -u
run=$1
emulator=${GRIDMEDOIDS_TEST_EMULATOR-}  # qemu in a cross build
command -v tmux >/dev/null || { echo "tmux is not installed: skipped"; exit 77; }
work=$(mktemp -d)
trap 'exec 3>&- 4<&-; for socket in "$work"/tmux-*; do tmux -S "$socket" kill-server 2>/dev/null; done; rm -rf "$work"' EXIT
awk 'BEGIN { for (i = 0; i < 4000; ++i) printf "%d %d\n", i * 7919 % 1000, i * 104729 % 613 }' >"$work/points"
columns=100
failures=0
case_name=
# Where the run's standard output goes: the screen itself for a sweep's table.
report=/dev/null
fail() {
    echo "FAIL ($case_name): $1"
    failures=$((failures + 1))
}
screen() { tmux -S "$socket" capture-pane -p 2>/dev/null; }
# wait_for PATTERN: true once a line of the screen matches the extended
# regular expression, false if it takes minutes.
wait_for() {
    local _
    for _ in $(seq 2400); do
        screen | grep -q -E -- "$1" && return 0
        sleep 0.05
    done
    return 1
}

# starts_shown NAME WANTED... -- STARTS...: runs with the STARTS options and
# checks that the terminal received each WANTED status line, in that order.
starts_shown() {
    case_name=$1
    shift
    local wanted=()
    while [ "$1" != -- ]; do
        wanted+=("$1")
        shift
    done
    shift
    socket=$work/tmux-${#wanted[@]}-$#
    local in=$work/in-$case_name received=$work/received-$case_name
    rm -f "$in" "$received" "$work/go"
    mkfifo "$in"
    tmux -S "$socket" new-session -d -x "$columns" -y 10 \
        "while [ ! -e '$work/go' ]; do sleep 0.05; done; $emulator '$run' --input '$in' -k 12 --seed 1 $* ${report:+>'$report'}; echo \"ended with \$?\"; sleep 600"
    tmux -S "$socket" pipe-pane -o "cat >>'$received'"
    touch "$work/go"
    exec 3>"$in" 4<"$work/points"
    local line _
    for _ in $(seq 4000); do
        screen | grep -q 'gridmedoids-run: reading the points' && break
        IFS= read -r line <&4 || break
        printf '%s\n' "$line" >&3
        sleep 0.01
    done
    cat <&4 >&3
    exec 3>&- 4<&-
    wait_for '^ended with' || fail "the run did not end"
    screen | grep -q '^ended with 0 *$' || fail "the run did not end with status 0"
    # What stays: the seed's line and the shell's, nothing of the status line.
    screen | grep 'gridmedoids-run' | grep -v -q '^gridmedoids-run: seed 1 *$' &&
        fail "the status line left something behind: $(screen)"
    if [ -z "$report" ]; then
        # The table's heading starts its own line: the status line was erased first.
        screen | grep -q -E '^ +k +clusters +passes +total distance +silhouette +seed *$' ||
            fail "the table's heading is not whole on the screen: $(screen)"
    fi
    tmux -S "$socket" kill-server 2>/dev/null
    # The status line's drawings, one a line: each starts with a carriage return.
    local drawn
    drawn=$(tr '\r' '\n' <"$received" | grep '^gridmedoids-run: ' | sed 's/ *$//')
    while IFS= read -r line; do
        [ "${#line}" -le $((columns - 3)) ] || fail "a line of ${#line} characters: $line"
    done <<<"$drawn"
    local at=0 want found
    for want in "${wanted[@]}"; do
        found=$(printf '%s\n' "$drawn" | tail -n +$((at + 1)) | grep -n -F -m 1 -- "$want" | cut -d: -f1)
        if [ -z "$found" ]; then
            fail "not received after line $at: $want"
        else
            at=$((at + found))
        fi
    done
    echo "$case_name: received $(printf '%s\n' "$drawn" | wc -l) status lines"
}

starts_shown "spread start, 3 starts" \
    "gridmedoids-run: reading the points" \
    "gridmedoids-run: start 1 of 3, drawing the spread start's medoids" \
    "gridmedoids-run: start 1 of 3, pass 1" \
    "gridmedoids-run: start 2 of 3, drawing the spread start's medoids" \
    "gridmedoids-run: start 2 of 3, pass 2, " \
    "gridmedoids-run: start 3 of 3, drawing the spread start's medoids" \
    "gridmedoids-run: start 3 of 3, pass 1" \
    -- --start spread --restarts 3
starts_shown "spread start" \
    "gridmedoids-run: reading the points" \
    "gridmedoids-run: drawing the spread start's medoids" \
    "gridmedoids-run: pass 2, " \
    -- --start spread
starts_shown "random deal, 2 starts" \
    "gridmedoids-run: start 1 of 2, dealing the points into the clusters" \
    "gridmedoids-run: start 2 of 2, dealing the points into the clusters" \
    "gridmedoids-run: start 2 of 2, pass 1" \
    -- --restarts 2
report=
starts_shown "sweep, spread start, 2 starts" \
    "gridmedoids-run: reading the points" \
    "gridmedoids-run: k = 2 of 2..4, start 1 of 2, drawing the spread start's medoids" \
    "gridmedoids-run: k = 2 of 2..4, start 2 of 2, pass 1" \
    "gridmedoids-run: k = 2 of 2..4, measuring the silhouette" \
    "gridmedoids-run: k = 3 of 2..4, start 1 of 2, drawing the spread start's medoids" \
    "gridmedoids-run: k = 4 of 2..4, start 2 of 2, pass 1" \
    "gridmedoids-run: k = 4 of 2..4, measuring the silhouette" \
    -- --start spread --restarts 2 -k 2..4

[ "$failures" -eq 0 ] || { echo "$failures check(s) failed"; exit 1; }
echo "the starts tell themselves on the status line and leave nothing behind"
